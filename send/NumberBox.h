#pragma once

// The send form's number box. A list of a hundred thousand numbers is one line of a megabyte without a
// blank: a general text editor shapes and lays out all of it on every change, which takes most of a second
// and tens of megabytes. This box wraps the text in a fixed-pitch font every so many characters and draws
// only the lines in view, so a change costs a copy of the text and nothing more.

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace send {

// True for a non-empty text without control characters: what a key press types.
bool IsPrintableText(const QString& text);

// A pasted or dropped list as the box takes it: the line breaks, tabs and semicolons that separate numbers
// in a column copied from a sheet or a list become commas (a run of them one comma; none at the start).
// Blanks inside a number stay: the cleaning removes them.
QString SeparateNumbers(const QString& text);

class NumberBox final : public QAbstractScrollArea {
    Q_OBJECT
    // Readable by name, for tools that see the box only as a widget (a test driving the add-in from outside).
    Q_PROPERTY(QString text READ text)
public:
    explicit NumberBox(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Replaces the whole text; the caret goes to the end.
    void setText(const QString& text);
    // Replaces the selection (or inserts at the caret) with text, as typing and pasting do.
    void insert(const QString& text);

    int cursorPosition() const { return m_caret; }
    // Moves the caret there and drops the selection.
    void setCursorPosition(int position);
    bool hasSelectedText() const { return m_caret != m_anchor; }
    QString selectedText() const;

    void selectAll();
    void copy() const;
    void cut();
    void paste();

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void changed();
    void relayout();
    void removeSelection();
    void moveCaret(int position, bool select);
    void ensureCaretVisible();
    int lineOf(int position) const;
    int lineEnd(int line) const;
    int positionAt(const QPoint& point) const;
    int previousBoundary(int position) const;
    int nextBoundary(int position) const;

    QString m_text;
    int m_caret = 0;
    int m_anchor = 0;
    // First character of each shown line; a line ends at the next start or at a line break.
    std::vector<int> m_lineStarts{0};
    int m_columns = 1;
    qreal m_charWidth = 1;
    int m_lineHeight = 1;
};

} // namespace send
