#pragma once

// The advert pane of the forms: fetches a page without blocking the form and shows it as simple HTML;
// stays empty when the page cannot be had.

#include <QTextBrowser>

namespace ui {

class WebPane final : public QTextBrowser {
    Q_OBJECT
public:
    explicit WebPane(QWidget* parent = nullptr);

    // Starts fetching the page; what was shown before stays until the new page arrives.
    void Navigate(const QString& url);
};

} // namespace ui
