#include "controls/WebPane.h"

#include "common/RequestRunner.h"
#include "platform/http/HttpRequest.h"

#include <optional>
#include <string>

namespace ui {

namespace {
std::chrono::milliseconds g_fetchDeadline{std::chrono::seconds(60)};
} // namespace

void WebPane::SetFetchDeadline(std::chrono::milliseconds deadline) {
    g_fetchDeadline = deadline;
}

std::chrono::milliseconds WebPane::FetchDeadline() {
    return g_fetchDeadline;
}

WebPane::WebPane(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

WebPane::~WebPane() = default;

void WebPane::Navigate(const QString& url) {
    const std::uint64_t navigation = ++m_navigation;
    // The fetch ends by its deadline at the latest, and is cancelled when the pane goes; the runner joins
    // what is left of it at the add-in's teardown.
    requests::Start<std::optional<std::string>>(
        this,
        [address = url.toStdString()]() -> std::optional<std::string> {
            try {
                http::Request request;
                request.open("GET", address);
                request.send({});
                return std::move(request).responseText();
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, navigation](std::optional<std::string> page) {
            if (page) {
                showPage(navigation, QString::fromStdString(*page));
            }
        },
        requests::Options{g_fetchDeadline, true});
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
