#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace dialogs {

// Form geometry is written in twips (15 to a pixel) for an 8-point dialog face whose letters average
// kDesignLetterWidth pixels across and whose lines are kDesignLineHeight pixels high. The face of the
// running desktop is usually wider, so every length is scaled by how much wider (across) and taller
// (down) its letters are: a caption that fitted the face the sizes were drawn for fits here too.
inline constexpr double kDesignLetterWidth = 5.6;
inline constexpr double kDesignLineHeight = 13.0;

// The scale of the running application font against that face, never below 1; measured once, on the first
// call (an application object must exist by then).
double FontScaleX();
double FontScaleY();

// A horizontal length (or a width) in twips, in pixels of this desktop.
int Twips(int twips);
// A vertical length (or a height) in twips.
int TwipsY(int twips);
// A rectangle in twips; neighbours that touch in twips touch in pixels.
QRect TwipsRect(int left, int top, int width, int height);
QSize TwipsSize(int width, int height);

// Keeps the window above all others and puts the right edge of its frame against the right edge of its
// screen's work area; the top edge stays where it is unless the title bar would leave the work area. Called
// before the window is shown, it places the window with the frame the window system is expected to add,
// and it places again once the real frame is known. Never fails: a missing window or screen leaves things
// as they are.
void PinFormTopRight(QWidget* form) noexcept;

// Moves the window so that its whole frame, title bar included, lies inside its screen's work area.
void KeepFrameOnScreen(QWidget* form) noexcept;

} // namespace dialogs
