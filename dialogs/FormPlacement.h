#pragma once

class QWidget;

namespace dialogs {

// 15 twips make one pixel.
constexpr int Twips(int twips) {
    return twips / 15;
}

// Keeps the window above all others and puts its right edge against the right edge of its screen, the top
// edge where it is. Never fails: a missing window or screen leaves things as they are.
void PinFormTopRight(QWidget* form) noexcept;

} // namespace dialogs
