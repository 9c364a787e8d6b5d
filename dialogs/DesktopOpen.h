#pragma once

// Opening a file or a web address with the desktop's own program, and knowing when none took it.

#include <QString>

#include <functional>

namespace dialogs {

// Hands target (a path or an address) to the desktop's opener (xdg-open, whose exit status says whether a
// program took it; Qt's opener where there is no xdg-open). When nothing opens it, notOpened runs later, on
// the user-interface thread. The opener may keep running as long as the program it started: nothing waits
// for it.
void OpenWithDesktop(const QString& target, std::function<void()> notOpened);

} // namespace dialogs
