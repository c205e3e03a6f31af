#include "qttranslations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

/// Qt's own words (the ones of its dialog buttons) in the language of the locale.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void dialogButtonsInTheLocalesLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("Abbrechen");
        QTest::newRow("Finnish") << QStringLiteral("fi_FI") << QStringLiteral("Peru");
    }

    void dialogButtonsInTheLocalesLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        QTranslator translator;
        QVERIFY(loadQtTranslations(&translator, QLocale(locale)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The text a standard Cancel button of Qt Quick Controls shows.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        QCoreApplication::removeTranslator(&translator);
    }
};

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
