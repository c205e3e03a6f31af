/*
 * Exports documents to PDF beside their source with PdfExport and checks the chosen name, the
 * order of the steps and the reason given for a failure. One export object serves the cases that
 * need the kit, and a connection made at the start appends each status it announces to a shared
 * list. Qt Test runs the slots in the order they are declared, and the expected steps rely on it:
 * only the first export with that object includes starting the kit. Names and refusals are checked
 * without any export.
 */
#include "pdfexport.h"
#include "convertertestmain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates an empty file, which is enough to take a name; an existing one would be emptied.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Five bytes are the length of "%PDF-". A file that cannot be opened gives an empty array and so
// fails the comparison.
QByteArray headOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(5) : QByteArray();
}

} // namespace

// Lets a Status be stored in a QVariant, as the test library and signal spies do with values.
Q_DECLARE_METATYPE(PdfExport::Status)

/*!
    Export as PDF from the list: the free name beside the source, and whole exports through
    the real office kit, one at a time, with the steps announced in order.
*/
class TestPdfExport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // One export object for the whole run: the kit starts once per process.
    PdfExport *m_export = nullptr;
    // Filled by the connection made in initTestCase and emptied only by exportAndWait, so a case
    // that calls exportDocument directly adds to what is already there.
    QList<PdfExport::Status> m_steps;

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Exports \a source and waits for the end; the steps seen land in m_steps.
    bool exportAndWait(const QString &source)
    {
        m_steps.clear();
        QSignalSpy finished(m_export, &PdfExport::finished);
        if (!m_export->exportDocument(source))
            return false;
        // wait() returns true only for a signal that comes during the wait, so the spy's own list
        // is asked too. The result says that the export ended, not that it succeeded; callers look
        // at status() for that.
        return finished.wait(120000) || !finished.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_export = new PdfExport(this);
        // Has to come before the first export, which is the one that starts the kit.
        m_export->setOfficeKitPath(QStringLiteral(OFFICE_KIT_DIR));
        connect(m_export, &PdfExport::statusChanged, this,
                [this] { m_steps << m_export->status(); });
    }

    void freeTargetPath_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Report.odt" << QStringList() << "Report.pdf";
        QTest::newRow("taken once") << "Report.odt" << QStringList {"Report.pdf"} << "Report (2).pdf";
        QTest::newRow("taken twice") << "Report.odt" << QStringList {"Report.pdf", "Report (2).pdf"}
                                     << "Report (3).pdf";
        // The plain name is tried first, so a numbered file on its own does not push the result to
        // a number.
        QTest::newRow("only a later one taken") << "Report.odt" << QStringList {"Report (2).pdf"}
                                                << "Report.pdf";
        // The trailing slash tells the test to make a folder. It blocks the name as a file would.
        QTest::newRow("taken by a folder") << "Report.odt" << QStringList {"Report.pdf/"}
                                           << "Report (2).pdf";
        // Only the last suffix is replaced; the earlier dots belong to the name.
        QTest::newRow("dots in the name") << "plan.v2.final.docx" << QStringList()
                                          << "plan.v2.final.pdf";
        QTest::newRow("no suffix") << "Notes" << QStringList {"Notes.pdf"} << "Notes (2).pdf";
    }

    void freeTargetPath()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QVERIFY(touch(folder.filePath(source)));
        for (const QString &name : taken) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(folder.path()).mkdir(name));
            else
                QVERIFY(touch(folder.filePath(name)));
        }
        // The number starts at 2 and rises until a name is free: with "Report.pdf" and "Report
        // (2).pdf" there, the answer is "Report (3).pdf".
        QCOMPARE(PdfExport::freeTargetPath(folder.filePath(source)), folder.filePath(expected));
    }

    void refusesWhatIsNoFile()
    {
        // An object of its own, so the shared one keeps its state and its kit stays unstarted for
        // the next case.
        PdfExport idle;
        QSignalSpy changes(&idle, &PdfExport::statusChanged);
        QVERIFY(!idle.exportDocument(path(QStringLiteral("missing.odt"))));
        QVERIFY(!idle.exportDocument(m_folder.path()));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(idle.status(), PdfExport::Idle);
    }

    // The first export starts the kit, later ones go straight to the document; each takes
    // the next free name.
    void exportsBesideTheSource()
    {
        const QString source = path(QStringLiteral("Report.odt"));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), source));

        QVERIFY(exportAndWait(source));
        // Starting appears here because no earlier case has exported with m_export. A new case
        // that does so must be placed further down.
        QCOMPARE(m_steps, (QList<PdfExport::Status> {PdfExport::Starting, PdfExport::Opening,
                                                      PdfExport::Saving, PdfExport::Finished}));
        QCOMPARE(m_export->targetPath(), path(QStringLiteral("Report.pdf")));
        QCOMPARE(headOf(m_export->targetPath()), QByteArray("%PDF-"));
        QCOMPARE(m_export->progress(), 1.0);

        QVERIFY(exportAndWait(source));
        QCOMPARE(m_steps, (QList<PdfExport::Status> {PdfExport::Opening, PdfExport::Saving,
                                                      PdfExport::Finished}));
        QCOMPARE(m_export->targetPath(), path(QStringLiteral("Report (2).pdf")));
        QCOMPARE(headOf(m_export->targetPath()), QByteArray("%PDF-"));
        // Still the original document, although the file name of the target now carries a number.
        QCOMPARE(m_export->sourcePath(), source);
    }

    void oneExportAtATime()
    {
        const QString source = path(QStringLiteral("Busy.odt"));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), source));
        QSignalSpy finished(m_export, &PdfExport::finished);
        QVERIFY(m_export->exportDocument(source));
        // True as soon as exportDocument returns, before any event has been handled; that is what
        // lets the second call be refused.
        QVERIFY(m_export->isRunning());
        QVERIFY(!m_export->exportDocument(source));
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(QFile::exists(path(QStringLiteral("Busy.pdf"))));
        // A refused export must not start later either, which would have taken this next free
        // name.
        QVERIFY(!QFile::exists(path(QStringLiteral("Busy (2).pdf"))));
    }

    void failureTellsTheStep()
    {
        // A name taken after it was chosen: the kit cannot write a folder.
        const QString source = path(QStringLiteral("Taken.odt"));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"), source));
        QSignalSpy finished(m_export, &PdfExport::finished);
        QVERIFY(m_export->exportDocument(source));
        // The target is already fixed when exportDocument returns, so a folder can be put in its
        // place while the export is under way.
        QVERIFY(QDir().mkdir(m_export->targetPath()));
        QVERIFY(finished.wait(120000));
        // The argument of finished tells success; the signal also comes after a failure.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(m_export->status(), PdfExport::Failed);
        QCOMPARE(m_export->failure(), PdfExport::SaveFailed);

        // A password the list cannot give: the document does not open.
        QVERIFY(exportAndWait(QStringLiteral(FIXTURES_DIR "/protected.odt")));
        // No Saving in between, and no Starting, since the kit is running from the earlier
        // exports.
        QCOMPARE(m_steps, (QList<PdfExport::Status> {PdfExport::Opening, PdfExport::Failed}));
        QCOMPARE(m_export->failure(), PdfExport::OpenFailed);
        QVERIFY(!QFile::exists(m_export->targetPath()));

        // A failure does not stop the next export.
        QVERIFY(exportAndWait(source));
        QCOMPARE(m_export->status(), PdfExport::Finished);
        QCOMPARE(m_export->failure(), PdfExport::NoFailure);
    }
};

CONVERTER_TEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
