/*
 * Puts the add-in's commands into the host's window and answers their clicks. AddKorvanMenu and
 * AddKorvanButtonBar walk the MenuButton and ToolbarButton tables. For each row they add a
 * control, hold it in the member the row names, and route its Click to the row's handler through
 * hold. The window is reached through the program-wide application object, which OnConnection sets
 * before these run. The click handlers open forms through the account check, open the help page,
 * or, for the reply command, preset the sender's number of the selected item.
 */
#include "addin/Client.h"

#include "addin/HelpFile.h"
#include "addin/WebAddress.h"
#include "common/HostTexts.h"
#include "common/State.h"
#include "send/SendForms.h"
#include "store/AccountCheck.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace addin {

// The File-menu entry first, then the product menu in its order. Both "SMS Gönder" entries go into
// oButton1, so the second replaces the first; they share a tag, so a click on either raises the Click
// event of the one held.
struct Client::MenuButton {
    // A pointer to the Client member that holds the control, so one table row both fills the
    // member and names it for release.
    ButtonMember member;
    ClickHandler click;
    const char* caption;
    const char* tag;
    // Zero leaves the host's face as it is, as the last product menu entry does.
    int face; // 0: none set
    bool beginGroup;
    const char* tooltip; // nullptr: the product's web address
};

const Client::MenuButton Client::kFileMenuButton = {
    &Client::oButton1, &Client::oButton1_Click, "SMS Gönder", "SMSGonder", 24, false, "SMS Gönder"};

const Client::MenuButton Client::kProductMenuButtons[6] = {
    {&Client::oButton1, &Client::oButton1_Click, "SMS Gönder", "SMSGonder", 24, false, "SMS Gönder"},
    {&Client::oButton3, &Client::oButton3_Click, "Ayarlar ...", "Ayarlar", 548, false, "Ayarlar"},
    {&Client::oButton4, &Client::oButton4_Click, "Raporlar", "Raporlar", 436, true, "SMS Gönderim raporları"},
    {&Client::oButton8, &Client::oButton8_Click, "Yardım", "Yardim", 984, true, "Tavrilo Yardımı"},
    {&Client::oButton11, &Client::oButton11_Click, "Web", "Web", 1445, true, nullptr},
    {&Client::oButton9, &Client::oButton9_Click, "Tavrilo Hakkında", "Hakkinda", 0, true, "Tavrilo Hakkında"},
};

// A toolbar row has no tag or group flag; every toolbar button gets its face set, with no zero
// case.
struct Client::ToolbarButton {
    ButtonMember member;
    ClickHandler click;
    const char* caption;
    const char* tooltip; // nullptr: the product's web address
    int face;
};

const Client::ToolbarButton Client::kToolbarButtons[5] = {
    {&Client::oButton5, &Client::oButton5_Click, "SMS Gönder", "İnternet Üzerinden SMS Gönder", 24},
    {&Client::oButton6, &Client::oButton6_Click, "Raporlar", "SMS Gönderim raporları", 436},
    {&Client::oButton2, &Client::oButton2_Click, "Ayarlar", "Tavrilo ayarları", 548},
    {&Client::oButton7, &Client::oButton7_Click, "Yardım", "Tavrilo Yardımı", 984},
    {&Client::oButton10, &Client::oButton10_Click, "Web", nullptr, 1445},
};

namespace {

// A position given as text, read as a 16-bit integer; anything else is a failure.
int positionFromText(const std::string& text) {
    // The 16-bit type bounds the range: "40000" reports result_out_of_range and fails as
    // "Overflow".
    std::int16_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // Only spaces are trimmed, at both ends, so " 3 " reads as 3 but "3x" or a tab is a "Type
    // mismatch".
    while (first != last && *first == ' ') {
        ++first;
    }
    while (last != first && last[-1] == ' ') {
        --last;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("Overflow");
    }
    if (error != std::errc() || end != last) {
        throw std::invalid_argument("Type mismatch");
    }
    return value;
}

// Goes through mdlGenel::OutlookApp rather than moOL, because the menus are built before InitAddin
// assigns moOL.
host::Explorer& activeExplorer() {
    if (!mdlGenel::OutlookApp) {
        throw host::HostError("Object variable not set");
    }
    const std::shared_ptr<host::Explorer> explorer = mdlGenel::OutlookApp->activeExplorer();
    if (!explorer) {
        throw host::HostError("Object variable not set");
    }
    return *explorer;
}

} // namespace

void Client::hold(WithEvents<host::CommandBarControl>& member,
                  std::shared_ptr<host::CommandBarControl> button, ClickHandler handler) {
    member.assign(std::move(button));
    // A host that returns no control fails here, before any property is set or an event is bound.
    if (!member) {
        throw host::HostError("Object variable not set");
    }
    // The lambda keeps `this`, so the subscription must go before the Client does;
    // ReleaseObjectsAndForms releases every button member.
    member.events = member->onClick([this, handler](host::CommandBarControl&, bool&) { (this->*handler)(); });
}

std::shared_ptr<host::CommandBarControl> Client::AddMenuPopup(const std::string& barName,
                                                              const std::string& caption,
                                                              const std::string& tag,
                                                              const std::string& position) {
    const std::shared_ptr<host::CommandBar> bar = activeExplorer().commandBars().item(barName);
    const int n = bar->controls().count();
    // With no position given, the popup goes before the bar's last control: on a bar of 8
    // controls, before index 7. A position given as text goes through positionFromText.
    const int before = position.empty() ? n - 1 : positionFromText(position);
    std::shared_ptr<host::CommandBarControl> popup =
        bar->controls().add(host::ControlPopup, 0, "", before, true);
    popup->setCaption(caption);
    popup->setTag(tag);
    return popup;
}

void Client::AddKorvanMenu() {
    // Each row replaces whatever its member held before. A failure partway leaves the earlier rows
    // held and propagates out of AddKorvanMenu.
    const auto addButtons = [this](host::CommandBarControl& popup, const MenuButton* first,
                                   const MenuButton* last) {
        for (const MenuButton* entry = first; entry != last; ++entry) {
            WithEvents<host::CommandBarControl>& member = this->*(entry->member);
            hold(member, popup.controls().add(host::ControlButton), entry->click);
            member->setBeginGroup(entry->beginGroup);
            member->setCaption(entry->caption);
            member->setTag(entry->tag);
            if (entry->face != 0) {
                member->setFaceId(entry->face);
            }
            member->setHyperlinkType(0);
            // A null tooltip takes the product's web address, as the Web entry's does.
            member->setTooltipText(entry->tooltip != nullptr ? entry->tooltip : ProductWebAddress());
            member->setStyle(host::ButtonIconAndCaption);
        }
    };
    // The File-menu popup goes in first, so a failure there stops the product menu from being
    // built at all.
    const auto filePopup = AddMenuPopup(kFileMenuName, "Tavrilo ", "Actions", "1");
    addButtons(*filePopup, &kFileMenuButton, &kFileMenuButton + 1);
    const auto productMenu = AddMenuPopup(kMenuBarName, "Tavrilo", "KorvanTag", "");
    addButtons(*productMenu, std::begin(kProductMenuButtons), std::end(kProductMenuButtons));
}

void Client::AddKorvanButtonBar() {
    // The toolbar is added under kToolbarName, the same name the release and startup-failure paths
    // later look up to delete it.
    const std::shared_ptr<host::CommandBar> bar =
        activeExplorer().commandBars().add(kToolbarName, host::BarTop, false, true);
    bar->setVisible(true);
    for (const ToolbarButton& entry : kToolbarButtons) {
        WithEvents<host::CommandBarControl>& member = this->*(entry.member);
        hold(member, bar->controls().add(host::ControlButton, 0, "", 0, true), entry.click);
        member->setCaption(entry.caption);
        member->setHyperlinkType(0);
        member->setTooltipText(entry.tooltip != nullptr ? entry.tooltip : ProductWebAddress());
        member->setFaceId(entry.face);
        member->setStyle(host::ButtonIconAndCaption);
        member->setEnabled(true);
    }
}

void Client::AddReplyCommand() {
    // Runs inside one of InitAddin's attempt steps, so a failure here leaves the add-in connected
    // without the reply command.
    const std::shared_ptr<host::CommandBar> actions = activeExplorer().commandBars().item(kActionsMenuName);
    hold(oButtonReply, actions->controls().add(host::ControlButton, 0, "", 0, true),
         &Client::oButtonReply_Click);
    oButtonReply->setBeginGroup(true);
    oButtonReply->setCaption(kReplyCaption);
    oButtonReply->setTag(kReplyTag);
    oButtonReply->setFaceId(24);
    oButtonReply->setTooltipText(kReplyCaption);
    oButtonReply->setStyle(host::ButtonIconAndCaption);
}

void Client::oButtonReply_Click() {
    std::string number;
    // Only std::exception is caught. Any such failure, like a selection without a sender, leaves
    // the number empty and the click does nothing.
    try {
        const auto selection = activeExplorer().selection();
        if (!selection.empty() && selection.front()) {
            number = mdlGenel::IncomingSender(selection.front()->subject(), selection.front()->body());
        }
    } catch (const std::exception&) {
        number.clear();
    }
    // Anything but an incoming SMS has nobody to answer.
    if (number.empty()) {
        return;
    }
    // The number is handed over with a trailing comma, so "N" becomes "N,".
    send::PresetNumbers(number + ",");
    store::ShowWithAccountCheck("frmSender");
}

// The commands. Every form goes through the account check; help opens the page beside the library.
void Client::oButton1_Click() {
    store::ShowWithAccountCheck("frmSender");
}
void Client::oButton2_Click() {
    store::ShowWithAccountCheck("frmAyarlar");
}
void Client::oButton3_Click() {
    store::ShowWithAccountCheck("frmAyarlar");
}
void Client::oButton4_Click() {
    store::ShowWithAccountCheck("frmRapor");
}
void Client::oButton5_Click() {
    store::ShowWithAccountCheck("frmSender");
}
void Client::oButton6_Click() {
    store::ShowWithAccountCheck("frmRapor");
}
void Client::oButton7_Click() {
    OpenHelpFile();
}
void Client::oButton8_Click() {
    OpenHelpFile();
}
void Client::oButton9_Click() {
    store::ShowWithAccountCheck("frmHakkinda");
}
void Client::oButton10_Click() {
    store::ShowWithAccountCheck("frmDestek");
}
void Client::oButton11_Click() {
    store::ShowWithAccountCheck("frmDestek");
}

} // namespace addin
