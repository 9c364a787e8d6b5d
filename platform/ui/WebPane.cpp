#include "platform/ui/WebPane.h"

#include "platform/http/HttpRequest.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>
#include <string>
#include <thread>

namespace ui {

// What a fetch in flight shares with its pane: the pane, until the pane goes.
struct WebPane::Link {
    std::mutex mutex;
    WebPane* pane = nullptr;
};

WebPane::WebPane(QWidget* parent) : QTextBrowser(parent), m_link(std::make_shared<Link>()) {
    m_link->pane = this;
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

WebPane::~WebPane() {
    // A fetch that ends after this finds no pane; one that is delivering holds the lock until it posted,
    // and Qt drops what was posted to an object that is gone.
    std::lock_guard lock(m_link->mutex);
    m_link->pane = nullptr;
}

void WebPane::Navigate(const QString& url) {
    const std::uint64_t navigation = ++m_navigation;
    std::thread([link = m_link, address = url.toStdString(), navigation] {
        std::string page;
        bool fetched = false;
        try {
            http::Request request;
            request.open("GET", address);
            request.send({});
            page = std::move(request).responseText();
            fetched = true;
        } catch (...) {
        }
        if (!fetched) {
            return;
        }
        std::lock_guard lock(link->mutex);
        if (link->pane != nullptr) {
            const QPointer<WebPane> pane(link->pane);
            QMetaObject::invokeMethod(
                link->pane,
                [pane, navigation, html = QString::fromStdString(page)] {
                    if (pane) {
                        pane->showPage(navigation, html);
                    }
                },
                Qt::QueuedConnection);
        }
    }).detach();
}

void WebPane::showPage(std::uint64_t navigation, const QString& html) {
    if (navigation != m_navigation) {
        return; // an earlier page that came late
    }
    setHtml(html);
    emit pageLoaded();
}

QVariant WebPane::loadResource(int, const QUrl&) {
    return {};
}

} // namespace ui
