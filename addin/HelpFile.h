#pragma once

// The help page beside the add-in library, opened with the desktop's default handler.

#include <filesystem>
#include <functional>

namespace addin {

inline constexpr const char* kHelpFileName = "tavrilo.html";

// The help page: the add-in's folder followed by its file name.
std::filesystem::path HelpFilePath();

// Opens a file with the desktop's default handler; returns whether the handler was started.
using FileOpener = std::function<bool(const std::filesystem::path& file)>;

// Replaces how the help page is opened (tests record it); returns the opener in force before. An empty
// function puts the desktop's handler back.
FileOpener SetHelpOpener(FileOpener opener);

// Opens the help page. A missing page, or a handler that fails, is passed over without a message.
void OpenHelpFile() noexcept;

} // namespace addin
