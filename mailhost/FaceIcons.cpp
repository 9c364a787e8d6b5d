/*
 * Maps button face numbers and theme icon names to icons, falling back to the current style's
 * standard pixmaps.
 */
#include "mailhost/FaceIcons.h"

#include <QApplication>
#include <QStyle>

namespace mailhost {

namespace {

struct Face {
    int id;
    const char* themeName;
    QStyle::StandardPixmap fallback; // when the desktop has no icon theme
};

constexpr Face kFaces[] = {
    {24, "mail-send", QStyle::SP_ArrowForward},
    {436, "x-office-document", QStyle::SP_FileDialogDetailedView},
    {548, "preferences-system", QStyle::SP_FileDialogInfoView},
    {984, "help-contents", QStyle::SP_DialogHelpButton},
    {1445, "internet-web-browser", QStyle::SP_DriveNetIcon},
};

constexpr Face kOtherFace{0, "application-x-executable", QStyle::SP_FileIcon};

} // namespace

// Face 0 gives an empty icon; any number not in the table gets the generic executable icon. The
// loop does not stop at a match.
QIcon faceIcon(int faceId) {
    if (faceId == 0) {
        return {};
    }
    const Face* face = &kOtherFace;
    for (const Face& known : kFaces) {
        if (known.id == faceId) {
            face = &known;
        }
    }
    return themeIcon(face->themeName, face->fallback);
}

// `fromTheme` returns the fallback when the theme lacks the name.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

} // namespace mailhost
