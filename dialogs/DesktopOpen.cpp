/*
 * Opens a path or address with xdg-open when it can be found, and through QDesktopServices
 * otherwise; failure is reported through notOpened. With xdg-open the outcome arrives later
 * through the process's signals. Without it the result is known at once, but notOpened is still
 * deferred to the event loop.
 */
#include "dialogs/DesktopOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace dialogs {

void OpenWithDesktop(const QString& target, std::function<void()> notOpened) {
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty()) {
        // An existing file becomes a file URL; anything else is parsed as an address.
        const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl(target);
        if (!QDesktopServices::openUrl(url) && notOpened) {
            // Queued with zero delay, so notOpened never runs inside the caller's own call.
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(notOpened));
        }
        return;
    }
    // Owned by nobody: it outlives the form that started it, and the application's end does not kill the
    // program it may still be running. It deletes itself when it ends.
    auto* process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({target});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The shared flag makes notOpened run at most once across both handlers.
    auto told = std::make_shared<bool>(false);
    const auto tell = [told, notOpened] {
        if (!*told && notOpened) {
            *told = true;
            notOpened();
        }
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) {
                             tell();
                         }
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell](QProcess::ProcessError error) {
                         // Only a failed start is handled here; other errors are left to the
                         // finished handler.
                         if (error == QProcess::FailedToStart) {
                             tell();
                             process->deleteLater();
                         }
                     });
    process->start();
}

} // namespace dialogs
