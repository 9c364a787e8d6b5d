#pragma once

#include <QIcon>
#include <QStyle>

namespace mailhost {

// The icon behind a button's face number: a few numbers have their own theme icon, every other non-zero
// number a generic one, 0 none.
QIcon faceIcon(int faceId);

// The desktop theme's icon of that name, or the style's own when the desktop has no icon theme.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback);

} // namespace mailhost
