#pragma once

// The send form's message box. A plain text editor keeps paragraphs, not line breaks: reading its text turns
// a CR LF, a lone CR and a line separator into one line feed and a no-break space into a space. The text is
// sent and logged as the user put it in, so this box remembers which line break each pasted paragraph came
// with and reads its text back unchanged.

#include <QPlainTextEdit>
#include <QString>

namespace send {

class MessageBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MessageBox(QWidget* parent = nullptr);

    // The text as it was typed and pasted: line breaks as they came, every other character unchanged.
    QString exactText() const;
    // Replaces the whole text, keeping its line breaks as they are.
    void setExactText(const QString& text);
    // Inserts at the caret (replacing the selection), keeping the line breaks of the text.
    void insertExactText(const QString& text);

    // The most characters a paste (or a drop) may bring the text to; 0, the default, sets no limit. A
    // longer paste is cut to what fits and pasteCut tells how many characters were left out.
    void setCharacterLimit(qsizetype limit);

signals:
    void pasteCut(qsizetype leftOut);

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    qsizetype m_limit = 0;
};

} // namespace send
