/*
 * Tries Qt's own translations folder first, then the one beside the program, and stops at the
 * first translation that loads and installs.
 */
#include "util/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace translations {

bool installPortuguese(QCoreApplication& app) {
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders) {
        // The application is the parent, so an installed translator lives until the application is
        // destroyed; one that fails is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

} // namespace translations
