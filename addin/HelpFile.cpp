#include "addin/HelpFile.h"

#include "common/State.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <system_error>

namespace addin {

namespace {

QString qtPath(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// The desktop's handler through xdg-open, whose exit status says whether a handler took the page (the
// status Qt's own opener never sees). Without xdg-open, Qt's opener decides.
bool openWithDesktop(const std::filesystem::path& file) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(qtPath(file)));
    }
    // Left to finish on its own: some handlers keep xdg-open running while the page is open.
    auto* process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({qtPath(file)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, file](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             ShowHelpViewer(file);
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, file](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             ShowHelpViewer(file);
                             process->deleteLater();
                         }
                     });
    process->start();
    return true;
}

FileOpener& opener() {
    static FileOpener function;
    return function;
}

QPointer<QTextBrowser>& viewer() {
    static QPointer<QTextBrowser> window;
    return window;
}

} // namespace

std::filesystem::path HelpFilePath() {
    return mdlGenel::AddinFolder() / kHelpFileName;
}

FileOpener SetHelpOpener(FileOpener next) {
    FileOpener previous = std::move(opener());
    opener() = std::move(next);
    return previous;
}

void ShowHelpViewer(const std::filesystem::path& file) {
    QPointer<QTextBrowser>& window = viewer();
    if (window.isNull()) {
        window = new QTextBrowser;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QString::fromUtf8(kHelpViewerTitle));
        // Links to the web go to the desktop; links within the page stay here.
        window->setOpenExternalLinks(true);
        window->resize(760, 600);
    }
    window->setSource(QUrl::fromLocalFile(qtPath(file)));
    window->show();
    window->raise();
    window->activateWindow();
}

void OpenHelpFile() noexcept {
    try {
        const std::filesystem::path file = HelpFilePath();
        // The desktop's handler may put up its own error for a file that is not there; the add-in says
        // nothing about a missing page, so it does not hand one over.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            return;
        }
        const bool handedOver = opener() ? opener()(file) : openWithDesktop(file);
        if (!handedOver) {
            ShowHelpViewer(file);
        }
    } catch (...) {
    }
}

} // namespace addin
