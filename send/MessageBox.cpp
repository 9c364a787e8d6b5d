#include "send/MessageBox.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace send {

namespace {

// What a paragraph's user state says about the line break in front of it. A paragraph made by other means
// (undo and redo, a plain setPlainText) carries none and reads as a line feed.
enum Break : int { BreakCrLf = 1, BreakLf = 2, BreakCr = 3, BreakParagraph = 4 };

QString breakText(int state) {
    switch (state) {
    case BreakCrLf:
        return QStringLiteral("\r\n");
    case BreakCr:
        return QStringLiteral("\r");
    case BreakParagraph:
        return QString(QChar::ParagraphSeparator);
    default:
        return QStringLiteral("\n");
    }
}

// Characters, not UTF-16 units: a pair of surrogates is one character.
qsizetype characters(QStringView text) {
    qsizetype count = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate()) {
            --count;
        }
    }
    return count;
}

// The first n characters of text, never half of a surrogate pair.
QString firstCharacters(const QString& text, qsizetype n) {
    qsizetype at = 0;
    while (n > 0 && at < text.size()) {
        at += (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) ? 2 : 1;
        --n;
    }
    return text.left(at);
}

} // namespace

MessageBox::MessageBox(QWidget* parent) : QPlainTextEdit(parent) {}

QString MessageBox::exactText() const {
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            text += breakText(block.userState());
        }
        // The block's own characters, no-break spaces and line separators included.
        text += block.text();
    }
    return text;
}

void MessageBox::setExactText(const QString& text) {
    clear();
    insertExactText(text);
}

void MessageBox::insertExactText(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The paragraph after the cursor keeps the break it had; each new one gets the break it came with.
    const int trailingState = cursor.block().next().isValid() ? cursor.block().next().userState() : -1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator) {
            continue;
        }
        cursor.insertText(text.mid(start, i - start));
        int kind = c == QChar::ParagraphSeparator ? BreakParagraph : BreakLf;
        if (c == u'\r') {
            kind = BreakCr;
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                kind = BreakCrLf;
                ++i;
            }
        }
        cursor.insertBlock();
        cursor.block().setUserState(kind);
        start = i + 1;
    }
    cursor.insertText(text.mid(start));
    if (cursor.block().next().isValid() && trailingState != -1) {
        cursor.block().next().setUserState(trailingState);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void MessageBox::setCharacterLimit(qsizetype limit) {
    m_limit = limit;
}

void MessageBox::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        return;
    }
    QString text = source->text();
    qsizetype leftOut = 0;
    if (m_limit > 0) {
        const qsizetype kept = characters(exactText()) - characters(textCursor().selectedText());
        const qsizetype room = std::max<qsizetype>(0, m_limit - kept);
        const qsizetype brought = characters(text);
        if (brought > room) {
            leftOut = brought - room;
            text = firstCharacters(text, room);
        }
    }
    insertExactText(text);
    if (leftOut > 0) {
        emit pasteCut(leftOut);
    }
}

} // namespace send
