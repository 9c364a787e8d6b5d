#pragma once

#include <QPixmap>

namespace dialogs {

// The login dialog's idle picture: the style's information icon.
QPixmap InfoPicture(int size = 32);

// The login dialog's busy picture: an hourglass, drawn here.
QPixmap HourglassPicture(int size = 32);

// The About form's product picture, drawn here.
QPixmap ProductPicture(int size = 48);

} // namespace dialogs
