#pragma once

// The help page beside the add-in library, opened with the desktop's default handler, or in a simple viewer
// of the add-in's own when the desktop cannot open it.

#include <filesystem>
#include <functional>

namespace addin {

inline constexpr const char* kHelpFileName = "tavrilo.html";

// The title of the add-in's own help viewer.
inline constexpr const char* kHelpViewerTitle = "Tavrilo Yardım";

// The help page: the add-in's folder followed by its file name.
std::filesystem::path HelpFilePath();

// Opens a file with the desktop's default handler; returns false when it could not be handed over. The
// desktop's own opener runs without blocking: a handler that fails after it started shows the page in the
// viewer then.
using FileOpener = std::function<bool(const std::filesystem::path& file)>;

// Replaces how the help page is opened (tests record it); returns the opener in force before. An empty
// function puts the desktop's handler back.
FileOpener SetHelpOpener(FileOpener opener);

// Opens the help page. A missing page is passed over without a message; a page the desktop cannot open
// shows in the viewer.
void OpenHelpFile() noexcept;

// Shows a page in the add-in's help viewer: one window, made on first use and brought forward after.
void ShowHelpViewer(const std::filesystem::path& file);

} // namespace addin
