/*
 * Shows a message box in the VB style through QMessageBox, unless a replacement function is set.
 * The style's low four bits choose the buttons and the next four the icon. Buttons get Turkish
 * labels and map back to MsgBoxResult codes. SetMsgBoxFunction swaps the replacement in and hands
 * back the old one.
 */
#include "common/MsgBox.h"

#include "common/Turkish.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

MsgBoxFunction& replacement() {
    static MsgBoxFunction function;
    return function;
}

QMessageBox::Icon iconFor(int style) {
    // Only the icon bits count: vbYesNo | vbExclamation = 52 gives 48, a warning; an unlisted
    // value gives no icon.
    switch (style & 0xF0) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonChoice {
    QMessageBox::StandardButton button;
    int result;
    const char* label; // the program speaks Turkish whatever the desktop's language
};

std::vector<ButtonChoice> buttonsFor(int style) {
    const ButtonChoice ok{QMessageBox::Ok, vbOK, "Tamam"};
    const ButtonChoice cancel{QMessageBox::Cancel, vbCancel, "İptal"};
    const ButtonChoice yes{QMessageBox::Yes, vbYes, "Evet"};
    const ButtonChoice no{QMessageBox::No, vbNo, "Hayır"};
    const ButtonChoice retry{QMessageBox::Retry, vbRetry, "Yeniden Dene"};
    // Only the button bits count: 52 gives 4, Yes and No; vbOKOnly and any unlisted value give OK
    // alone.
    switch (style & 0x0F) {
    case vbOKCancel:
        return {ok, cancel};
    case vbAbortRetryIgnore:
        return {{QMessageBox::Abort, vbAbort, "Durdur"}, retry, {QMessageBox::Ignore, vbIgnore, "Yoksay"}};
    case vbYesNoCancel:
        return {yes, no, cancel};
    case vbYesNo:
        return {yes, no};
    case vbRetryCancel:
        return {retry, cancel};
    default:
        return {ok};
    }
}

int showQtBox(const std::string& text, int style, const std::string& title) {
    // The box's own parts (its copy menu, "Show Details") speak Turkish too.
    mdlGenel::SpeakTurkish();
    QString body = QString::fromStdString(text);
    // CR LF pairs become single newlines, so each line break shows once in the box.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(iconFor(style), QString::fromStdString(title.empty() ? kDefaultMsgBoxTitle : title), body,
                    QMessageBox::NoButton, QApplication::activeWindow());
    const auto entries = buttonsFor(style);
    QMessageBox::StandardButtons buttons;
    for (const auto& entry : entries) {
        buttons |= entry.button;
    }
    box.setStandardButtons(buttons);
    for (const auto& entry : entries) {
        box.button(entry.button)->setText(QString::fromUtf8(entry.label));
    }
    // The first entry is the default, so Enter picks OK, Yes, Abort or Retry.
    box.setDefaultButton(entries.front().button);
    // Closing the box by its title bar counts as its cancelling button, or its only one.
    const int pressed = box.exec();
    for (const auto& entry : entries) {
        if (pressed == entry.button) {
            return entry.result;
        }
    }
    // A box with one button answers that button. With several, it answers vbCancel when the last
    // is Cancel, and vbNo otherwise; Abort/Retry/Ignore ends in Ignore, so it gets vbNo.
    return entries.size() == 1 ? entries.front().result
                               : (entries.back().result == vbCancel ? vbCancel : vbNo);
}

} // namespace

int MsgBox(const std::string& text, int style, const std::string& title) {
    if (replacement()) {
        // The replacement gets the default title already filled in, the same one the real box
        // would show.
        return replacement()(text, style, title.empty() ? kDefaultMsgBoxTitle : title);
    }
    return showQtBox(text, style, title);
}

MsgBoxFunction SetMsgBoxFunction(MsgBoxFunction function) {
    // The old function is moved out before the new one is stored, so the caller can put it back
    // later.
    MsgBoxFunction previous = std::move(replacement());
    replacement() = std::move(function);
    return previous;
}
