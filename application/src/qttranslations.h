#pragma once

class QLocale;
class QTranslator;

/*!
    Loads into \a translator Qt's own texts (its dialog buttons, its menus' words) for
    \a locale, from the catalogue "qtbase_<language>" in Qt's translations folder
    (QLibraryInfo::TranslationsPath). Returns false when Qt has none for that locale; the
    texts then stay Qt's English ones.
*/
bool loadQtTranslations(QTranslator *translator, const QLocale &locale);
