#include "common/Turkish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace mdlGenel {

QLocale TurkishLocale() {
    return QLocale(QLocale::Turkish, QLocale::Turkey);
}

bool SpeakTurkish() {
    static bool done = false;
    static bool translated = false;
    QCoreApplication* application = QCoreApplication::instance();
    if (done || application == nullptr) {
        return translated;
    }
    done = true;
    QLocale::setDefault(TurkishLocale());
    // qtbase holds the texts of the widgets and dialogs; the translator belongs to the application, so it
    // goes with it.
    auto* translator = new QTranslator(application);
    if (translator->load(TurkishLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        translated = QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
    return translated;
}

} // namespace mdlGenel
