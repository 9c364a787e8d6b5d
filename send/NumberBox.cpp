/*
 * Holds the whole text in one QString with a caret and an anchor, and after every edit recomputes
 * where each wrapped line starts, so painting, hit testing and caret movement are cheap lookups
 * into that list. Every edit, whether typed, deleted, pasted or dropped, goes through insert,
 * which replaces the selection and then calls changed: relayout, scroll the caret into view,
 * repaint, emit textChanged. Paste and drop pass their text through SeparateNumbers first. Caret
 * moves go through moveCaret, which clamps the position and either keeps the anchor (extending the
 * selection) or joins it to the caret.
 */
#include "send/NumberBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace send {

namespace {

// Pixel padding on each side of the text; relayout, positionAt and paintEvent all use it, so the
// hit test matches the drawing.
constexpr int kMargin = 3;

} // namespace

bool IsPrintableText(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        // Characters below a space and DEL are rejected, so the text a Backspace, Enter or Tab
        // press carries is never typed into the box.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

QString SeparateNumbers(const QString& text) {
    // Line breaks, tabs, semicolons and the Unicode line and paragraph separators all count as
    // separators.
    const auto separates = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\r' || u == u'\n' || u == u'\t' || u == u';' || u == 0x2028 || u == 0x2029;
    };
    QString out;
    out.reserve(text.size());
    bool pending = false;
    for (const QChar c : text) {
        if (separates(c)) {
            // pending is only set once something has been written, so leading separators leave no
            // comma.
            pending = !out.isEmpty();
            continue;
        }
        if (pending) {
            // No comma is added when one is already on either side. For example "a;,b" gives "a,b"
            // and "555\r\n556\n" gives "555,556,".
            if (!out.endsWith(u',') && c != u',') {
                out += u',';
            }
            pending = false;
        }
        out += c;
    }
    if (pending && !out.endsWith(u',')) {
        out += u',';
    }
    return out;
}

NumberBox::NumberBox(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setBackgroundRole(QPalette::Base);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    relayout();
}

void NumberBox::setText(const QString& text) {
    m_text = text;
    // Caret and anchor both at the end, so nothing is selected.
    m_caret = m_anchor = static_cast<int>(m_text.size());
    changed();
}

void NumberBox::insert(const QString& text) {
    // The selection is [min, max) whichever way it was dragged; an empty text deletes it, which is
    // how removeSelection works.
    const int from = std::min(m_caret, m_anchor);
    const int to = std::max(m_caret, m_anchor);
    m_text.replace(from, to - from, text);
    m_caret = m_anchor = from + static_cast<int>(text.size());
    changed();
}

void NumberBox::setCursorPosition(int position) {
    moveCaret(position, false);
}

QString NumberBox::selectedText() const {
    const int from = std::min(m_caret, m_anchor);
    return m_text.mid(from, std::abs(m_caret - m_anchor));
}

void NumberBox::selectAll() {
    m_anchor = 0;
    m_caret = static_cast<int>(m_text.size());
    // Only a repaint: the text is unchanged, so no relayout or textChanged, and the caret is not
    // scrolled into view.
    viewport()->update();
}

void NumberBox::copy() const {
    if (hasSelectedText()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

void NumberBox::cut() {
    if (hasSelectedText()) {
        copy();
        removeSelection();
    }
}

void NumberBox::paste() {
    // A clipboard that holds only separators gives an empty text, which leaves the text and the
    // selection as they were.
    const QString text = SeparateNumbers(QApplication::clipboard()->text());
    if (!text.isEmpty()) {
        insert(text);
    }
}

void NumberBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void NumberBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void NumberBox::dropEvent(QDropEvent* event) {
    const QString text = SeparateNumbers(event->mimeData()->text());
    if (text.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // The drop point replaces caret and anchor, so the text goes in there and any existing
    // selection is kept, not replaced.
    const int at = positionAt(event->position().toPoint());
    m_caret = m_anchor = at;
    insert(text);
    setFocus();
}

void NumberBox::removeSelection() {
    insert(QString());
}

void NumberBox::changed() {
    // relayout must come first: ensureCaretVisible reads m_lineStarts and the scroll bar's page
    // step, which relayout recomputes.
    relayout();
    ensureCaretVisible();
    viewport()->update();
    emit textChanged();
}

void NumberBox::relayout() {
    const QFontMetricsF metrics(font());
    // Every cell is the width of '0'. For example a 306 px viewport with 8 px cells gives (306 -
    // 6) / 8 = 37 columns.
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    m_columns = std::max(1, static_cast<int>((viewport()->width() - 2 * kMargin) / m_charWidth));

    // Always at least one line starting at 0, so an empty text still has a line for the caret.
    m_lineStarts.assign(1, 0);
    const int size = static_cast<int>(m_text.size());
    const QChar* data = m_text.constData();
    int start = 0;
    while (start < size) {
        int end = std::min(size, start + m_columns);
        int brk = start;
        while (brk < end && data[brk] != u'\n') {
            ++brk;
        }
        int next;
        // A line feed inside the span ends the line just after it; otherwise the line is cut after
        // m_columns characters.
        if (brk < end) {
            next = brk + 1;
        } else {
            next = end;
            // A line of two or more characters never ends on a high surrogate; the pair moves to
            // the next line.
            if (next < size && next > start + 1 && data[next - 1].isHighSurrogate()) {
                --next; // a pair stays on one line
            }
        }
        // The last piece without a line feed adds no start. With 4 columns "abcdefgh" gives starts
        // {0, 4}; "ab\n" gives {0, 3}, an empty last line for the caret after the line feed.
        if (next >= size && !(brk < end)) {
            break;
        }
        m_lineStarts.push_back(next);
        start = next;
    }

    // The scroll bar counts lines, not pixels; its maximum is the line count less the lines that
    // fit.
    const int visible = std::max(1, (viewport()->height() - 2 * kMargin) / m_lineHeight);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(m_lineStarts.size()) - visible));
}

int NumberBox::lineOf(int position) const {
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int NumberBox::lineEnd(int line) const {
    const int size = static_cast<int>(m_text.size());
    int end = line + 1 < static_cast<int>(m_lineStarts.size())
                  ? m_lineStarts[static_cast<std::size_t>(line) + 1]
                  : size;
    if (end > m_lineStarts[static_cast<std::size_t>(line)] && end <= size && m_text[end - 1] == u'\n') {
        --end;
    }
    return end;
}

int NumberBox::positionAt(const QPoint& point) const {
    const int line = std::clamp((point.y() - kMargin) / m_lineHeight + verticalScrollBar()->value(), 0,
                                static_cast<int>(m_lineStarts.size()) - 1);
    const int start = m_lineStarts[static_cast<std::size_t>(line)];
    // Rounding to the nearest cell edge puts a click on the right half of a character after it;
    // the clamp keeps the result within the line.
    const int column = static_cast<int>(std::lround((point.x() - kMargin) / m_charWidth));
    return std::clamp(start + column, start, lineEnd(line));
}

int NumberBox::previousBoundary(int position) const {
    if (position <= 0) {
        return 0;
    }
    --position;
    // A surrogate pair is stepped over as one character.
    if (position > 0 && m_text[position].isLowSurrogate() && m_text[position - 1].isHighSurrogate()) {
        --position;
    }
    return position;
}

int NumberBox::nextBoundary(int position) const {
    const int size = static_cast<int>(m_text.size());
    if (position >= size) {
        return size;
    }
    ++position;
    if (position < size && m_text[position].isLowSurrogate() && m_text[position - 1].isHighSurrogate()) {
        ++position;
    }
    return position;
}

void NumberBox::moveCaret(int position, bool select) {
    // select true keeps the anchor, extending the selection; false collapses it onto the caret.
    m_caret = std::clamp(position, 0, static_cast<int>(m_text.size()));
    if (!select) {
        m_anchor = m_caret;
    }
    ensureCaretVisible();
    viewport()->update();
}

void NumberBox::ensureCaretVisible() {
    QScrollBar* bar = verticalScrollBar();
    const int line = lineOf(m_caret);
    if (line < bar->value()) {
        bar->setValue(line);
    } else if (line >= bar->value() + bar->pageStep()) {
        bar->setValue(line - bar->pageStep() + 1);
    }
}

void NumberBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QPalette& pal = palette();
    const QFontMetricsF metrics(font());
    const int first = verticalScrollBar()->value();
    const int lines = static_cast<int>(m_lineStarts.size());
    // One extra line covers a partly visible line at the bottom.
    const int shown = viewport()->height() / m_lineHeight + 1;
    const int selFrom = std::min(m_caret, m_anchor);
    const int selTo = std::max(m_caret, m_anchor);
    for (int line = first; line < std::min(lines, first + shown); ++line) {
        const int start = m_lineStarts[static_cast<std::size_t>(line)];
        const int end = lineEnd(line);
        const int top = kMargin + (line - first) * m_lineHeight;
        const qreal baseline = top + metrics.ascent();
        // Unselected, selected and unselected again; every character is one cell wide.
        const int a = std::clamp(selFrom, start, end);
        const int b = std::clamp(selTo, start, end);
        const auto x = [&](int position) { return kMargin + (position - start) * m_charWidth; };
        if (b > a) {
            painter.fillRect(QRectF(x(a), top, (b - a) * m_charWidth, m_lineHeight), pal.highlight());
        }
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(QPointF(x(start), baseline), m_text.mid(start, a - start));
        painter.drawText(QPointF(x(b), baseline), m_text.mid(b, end - b));
        if (b > a) {
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(QPointF(x(a), baseline), m_text.mid(a, b - a));
        }
        // The caret is drawn only with focus; the focus handlers below repaint so it appears and
        // disappears.
        if (hasFocus() && lineOf(m_caret) == line) {
            painter.setPen(pal.color(QPalette::Text));
            const qreal cx = x(m_caret);
            painter.drawLine(QPointF(cx, top), QPointF(cx, top + m_lineHeight - 1));
        }
    }
}

void NumberBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The column count depends on the viewport's width, so the wrap is redone on each resize.
    relayout();
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->key() == Qt::Key_Backspace) {
        if (!hasSelectedText()) {
            // With no selection, the character before the caret is selected and then removed
            // through insert.
            m_anchor = previousBoundary(m_caret);
        }
        removeSelection();
    } else if (event->key() == Qt::Key_Delete) {
        if (!hasSelectedText()) {
            m_anchor = nextBoundary(m_caret);
        }
        removeSelection();
    } else if (event->key() == Qt::Key_Left) {
        // Without Shift, an existing selection collapses to its start (Right: its end) instead of
        // moving a character.
        moveCaret(!shift && hasSelectedText() ? std::min(m_caret, m_anchor) : previousBoundary(m_caret),
                  shift);
    } else if (event->key() == Qt::Key_Right) {
        moveCaret(!shift && hasSelectedText() ? std::max(m_caret, m_anchor) : nextBoundary(m_caret), shift);
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const int line = lineOf(m_caret);
        const int target = line + (event->key() == Qt::Key_Up ? -1 : 1);
        // Up from the first line goes to the start of the text, Down from the last to its end.
        if (target < 0 || target >= static_cast<int>(m_lineStarts.size())) {
            moveCaret(target < 0 ? 0 : static_cast<int>(m_text.size()), shift);
        } else {
            // The column is kept as a character count and clamped to the target line's end.
            const int column = m_caret - m_lineStarts[static_cast<std::size_t>(line)];
            const int start = m_lineStarts[static_cast<std::size_t>(target)];
            moveCaret(std::min(start + column, lineEnd(target)), shift);
        }
    } else if (event->key() == Qt::Key_Home) {
        moveCaret(event->modifiers() & Qt::ControlModifier
                      ? 0
                      : m_lineStarts[static_cast<std::size_t>(lineOf(m_caret))],
                  shift);
    } else if (event->key() == Qt::Key_End) {
        moveCaret(event->modifiers() & Qt::ControlModifier ? static_cast<int>(m_text.size())
                                                           : lineEnd(lineOf(m_caret)),
                  shift);
    } else if (IsPrintableText(event->text()) &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        insert(event->text());
    } else {
        // Unhandled keys are ignored so they reach the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void NumberBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    }
}

void NumberBox::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        moveCaret(positionAt(event->position().toPoint()), true);
    }
}

void NumberBox::mouseReleaseEvent(QMouseEvent* event) {
    // The release is accepted so it does not pass to the parent.
    event->accept();
}

// A double click selects the whole text, not a word.
void NumberBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        selectAll();
    }
}

void NumberBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(tr("Cut"), this, &NumberBox::cut)->setEnabled(hasSelectedText());
    menu.addAction(tr("Copy"), this, &NumberBox::copy)->setEnabled(hasSelectedText());
    // Enabled by the raw clipboard text, so a clipboard of only separators enables it even though
    // pasting then inserts nothing.
    menu.addAction(tr("Paste"), this, &NumberBox::paste)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &NumberBox::selectAll)->setEnabled(!m_text.isEmpty());
    menu.exec(event->globalPos());
}

void NumberBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace send
