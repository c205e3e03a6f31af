/*
 * Fills the caller's translator with Qt's own texts; installing it on the application is left to
 * the caller.
 */
#include "qttranslations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool loadQtTranslations(QTranslator *translator, const QLocale &locale)
{
    return translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}
