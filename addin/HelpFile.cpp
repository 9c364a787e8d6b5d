#include "addin/HelpFile.h"

#include "common/State.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <system_error>

namespace addin {

namespace {

bool openWithDesktop(const std::filesystem::path& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

FileOpener& opener() {
    static FileOpener function;
    return function;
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

void OpenHelpFile() noexcept {
    try {
        const std::filesystem::path file = HelpFilePath();
        // The desktop's handler may put up its own error for a file that is not there; the add-in says
        // nothing about a missing page, so it does not hand one over.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            return;
        }
        if (opener()) {
            opener()(file);
        } else {
            openWithDesktop(file);
        }
    } catch (...) {
    }
}

} // namespace addin
