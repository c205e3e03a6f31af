/*
 * Checks the translation ids in the application's sources against its compiled catalogues. Qt Test
 * runs initTestCase first; it scans the sources and fills m_ids, which the prefix and catalogue
 * tests then walk. The test for literal text reads the QML files again and does not use the ids.
 */
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>

namespace {

QStringList sourceFiles()
{
    QStringList files;
    QDirIterator it(QStringLiteral(APP_SOURCE_DIR),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// An unreadable file gives empty content and so counts as one without ids or literal text.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCatalogues : public QObject
{
    Q_OBJECT

private:
    // Filled once before the tests. If initTestCase fails, Qt Test skips them, so they do not pass
    // on an empty set.
    QSet<QString> m_ids;

private slots:
    void initTestCase()
    {
        // Finds qsTrId("some-id") and qtTrId( "some-id") and captures the id. An id passed as a
        // variable is not seen.
        const QRegularExpression call(QStringLiteral("\\bq(?:s|t)TrId\\(\\s*\"([^\"]*)\""));
        for (const QString &file : sourceFiles()) {
            auto matches = call.globalMatch(QString::fromUtf8(contentOf(file)));
            while (matches.hasNext())
                m_ids << matches.next().captured(1);
        }
        // The three ids the programs themselves use must be among them.
        for (const char *id : {"mirelle-ap-name", "mirelle-he-localfiles_title",
                               "mirelle-la-localfiles_description"})
            QVERIFY2(m_ids.contains(QLatin1String(id)), id);
    }

    void idsHaveTheProgramsPrefix()
    {
        for (const QString &id : qAsConst(m_ids))
            QVERIFY2(id.startsWith(QLatin1String("mirelle-")), qPrintable(id));
    }

    void qmlShowsNoLiteralText()
    {
        // The quote must follow the colon directly and hold something: text: "Save" is caught,
        // while text: "" and text: qsTrId("some-id") pass.
        const QRegularExpression literal(
                QStringLiteral("\\b(?:text|title|placeholderText|label)\\s*:\\s*\"[^\"]+\""));
        for (const QString &file : sourceFiles()) {
            if (!file.endsWith(QLatin1String(".qml")))
                continue;
            const auto match = literal.match(QString::fromUtf8(contentOf(file)));
            QVERIFY2(!match.hasMatch(), qPrintable(file + QLatin1String(": ") + match.captured()));
        }
    }

    void everyCatalogueTranslatesEveryId_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::newRow("English") << QStringLiteral("mirelle_eng_en");
        QTest::newRow("German") << QStringLiteral("mirelle-de");
        QTest::newRow("Finnish") << QStringLiteral("mirelle-fi");
    }

    void everyCatalogueTranslatesEveryId()
    {
        QFETCH(QString, catalogue);
        QTranslator translator;
        // QTranslator adds .qm to the name, so the German row loads mirelle-de.qm from the staged
        // build.
        QVERIFY(translator.load(catalogue, QStringLiteral(APP_STAGE_DIR "/translations")));
        for (const QString &id : qAsConst(m_ids)) {
            // Compiled without -idbased, a catalogue holds no ids and this finds nothing.
            const QString text = translator.translate(nullptr, id.toUtf8().constData());
            QVERIFY2(!text.isEmpty(), qPrintable(catalogue + QLatin1String(" lacks ") + id));
        }
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
