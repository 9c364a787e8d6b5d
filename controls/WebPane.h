#pragma once

// The advert pane of the forms: fetches a page without blocking the form and shows it as simple HTML;
// stays empty when the page cannot be had.

#include <QTextBrowser>

#include <chrono>
#include <cstdint>

namespace ui {

class WebPane final : public QTextBrowser {
    Q_OBJECT
public:
    explicit WebPane(QWidget* parent = nullptr);
    ~WebPane() override;
    WebPane(const WebPane&) = delete;
    WebPane& operator=(const WebPane&) = delete;

    // Starts fetching the page; what was shown before stays until the new page arrives. A later call
    // wins over an earlier one still on its way.
    void Navigate(const QString& url);

    // The longest a page may take, all told (60 s unless set): nobody waits for it, so a server that
    // trickles must not keep its fetch alive.
    static void SetFetchDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds FetchDeadline();

signals:
    // The page of the latest Navigate arrived and is shown.
    void pageLoaded();

protected:
    // The page is shown on its own: nothing it refers to is fetched or read from disk.
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void showPage(std::uint64_t navigation, const QString& html);

    std::uint64_t m_navigation = 0;
};

} // namespace ui
