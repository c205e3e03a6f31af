/*
 * Runs real conversions through Converter and checks the states it announces, the lines it logs
 * and the files it leaves. A conversion works on the global thread pool while its reports reach
 * the test through the event loop, so the cases wait for the pool and also let events run before
 * they judge the result. A message handler gathers the log, which init() empties before each case
 * so that lines can be counted. initTestCase() has to come first: it installs the handler, writes
 * the source documents and makes the converter that the cases share, whose last state carries over
 * from one case to the next.
 */
#include "converter.h"
#include "convertertestmain.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {
// The worker writes its lines on a pool thread, so the log is guarded.
QMutex logMutex;
// Lines logged since the last init(), from any thread; reached only with logMutex held.
QStringList logLines;
// Set in initTestCase(). recordMessage() calls it without a null check, so it must hold what
// qInstallMessageHandler() returned.
QtMessageHandler previousHandler = nullptr;

// The inner block gives the mutex back before the message is passed on. QMutex is not recursive,
// so a message logged by the previous handler itself would otherwise block here for good.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&logMutex);
        logLines.append(message);
    }
    previousHandler(type, context, message);
}

// Returns a copy made under the lock, so callers can walk through it while the worker goes on
// logging.
QStringList loggedLines()
{
    QMutexLocker locker(&logMutex);
    return logLines;
}

// The prefixes end in a space, which keeps whole first words apart: "Converted " does not match
// "Converting ".
int linesStartingWith(const QString &prefix)
{
    int count = 0;
    for (const QString &line : loggedLines())
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

// What one conversion that writes its target announces.
const QList<Converter::State> savedStates {Converter::Opening, Converter::Opened, Converter::Saving,
                                           Converter::Saved};

// Matches how qDebug() prints a QString, as long as the path has no character that qDebug() would
// escape.
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// A file that cannot be opened gives the same empty result as an empty one, so a check for a
// marker in it fails in both cases.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure too, so a case never starts from half a document.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Ends inside the opening office:document tag: the functions below add the mimetype attribute,
// which decides the kind of document, and close the tag.
const char documentHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<office:document"
                            " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                            " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                            " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
                            " office:version=\"1.2\"";

QByteArray textDocument()
{
    return documentHead
            + QByteArray(" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
                         "<office:body><office:text><text:p>Heron over the reeds</text:p>"
                         "</office:text></office:body></office:document>\n");
}

// One row with a text cell and a number cell, which comes back as "Quince,42" when the sheet is
// saved as comma-separated text.
QByteArray spreadsheetDocument()
{
    return documentHead
            + QByteArray(" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                         "<office:body><office:spreadsheet><table:table table:name=\"Stock\">"
                         "<table:table-row><table:table-cell office:value-type=\"string\">"
                         "<text:p>Quince</text:p></table:table-cell>"
                         "<table:table-cell office:value-type=\"float\" office:value=\"42\">"
                         "<text:p>42</text:p></table:table-cell></table:table-row></table:table>"
                         "</office:spreadsheet></office:body></office:document>\n");
}
} // namespace

/*
    Conversions through the real office kit. The kit starts once per process, so one converter
    serves every case; each case waits until its conversion has left the pool.
*/
class ConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void convertsByExtension_data();
    void convertsByExtension();
    void missingSourceFails();
    void unwritableTargetFails_data();
    void unwritableTargetFails();
    void emitsOnlyOnChange();
    void refusesSecondConversionWhileRunning();
    void admitsNextConversionFromFinalReport();
    void oneConversionPerProcess_data();
    void oneConversionPerProcess();
    void kitFreeAfterConverterGoneMidConversion();

private:
    /// Runs one conversion with \a converter (the shared one by default) and returns the states
    /// announced, in order.
    QList<Converter::State> convert(const QString &source, const QString &target,
                                    Converter *converter = nullptr);
    // For names relative to the folder only: QTemporaryDir::filePath() refuses an absolute path
    // and returns an empty string.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    Converter *m_converter = nullptr;
    QString m_text;
    QString m_sheets;
};

void ConverterTest::initTestCase()
{
    // Installed before the converter is made, so that nothing it logs is missed.
    previousHandler = qInstallMessageHandler(recordMessage);
    QVERIFY(m_dir.isValid());
    m_text = path(QStringLiteral("text.fodt"));
    m_sheets = path(QStringLiteral("sheets.fods"));
    QVERIFY(writeFile(m_text, textDocument()));
    QVERIFY(writeFile(m_sheets, spreadsheetDocument()));
    QVERIFY(writeFile(path(QStringLiteral("plain.csv")), "Quince,42\nPear,7\n"));

    m_converter = new Converter(QStringLiteral(OFFICE_KIT_DIR), this);
    // The state of a converter whose kit started; without it no later case could convert, and Qt
    // Test skips them all when this function fails.
    QCOMPARE(m_converter->state(), Converter::Initilize);
}

// Qt Test calls this before each data row as well, so the counts of log lines hold for a single
// row.
void ConverterTest::init()
{
    QMutexLocker locker(&logMutex);
    logLines.clear();
}

void ConverterTest::cleanup()
{
    // A case that failed half-way must not leave its worker running into the next one.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    // Delivers reports the worker has queued for this thread, so that they are not taken for
    // states of the next case.
    QCoreApplication::processEvents();
}

// Collects the states from the signal while the event loop runs, until the last one is Saved or
// Failed. A conversion that is refused announces nothing, so it runs into the timeout and gives an
// empty list.
QList<Converter::State> ConverterTest::convert(const QString &source, const QString &target,
                                               Converter *converter)
{
    if (!converter)
        converter = m_converter;
    QList<Converter::State> states;
    auto connection = connect(converter, &Converter::stateChanged, this,
                              [&] { states.append(converter->state()); });
    converter->convert(source, target);
    const bool finished = QTest::qWaitFor(
            [&] {
                return !states.isEmpty()
                        && (states.last() == Converter::Saved
                            || states.last() == Converter::Failed);
            },
            120000);
    // The final debug line follows the final report; it is written once the worker is done.
    QThreadPool::globalInstance()->waitForDone(120000);
    // Lets in anything reported after the final state. Such a state would lengthen the list and
    // fail the caller's comparison instead of going unnoticed.
    QCoreApplication::processEvents();
    // The handler holds a reference to the local list, so it must be gone before the function
    // returns.
    disconnect(connection);
    // Only warns: the incomplete list goes back to the caller, whose comparison then fails.
    if (!finished)
        qWarning() << "Conversion did not finish:" << source << target;
    return states;
}

void ConverterTest::convertsByExtension_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    // For a PDF, what the file begins with; for the other formats, the name of a part inside the
    // zip file.
    QTest::addColumn<QByteArray>("marker");
    // The file that the result is converted back into. It stays empty in the PDF rows, which end
    // before it is used.
    QTest::addColumn<QString>("backTarget");
    QTest::addColumn<QString>("backContent");

    // The kit opens a comma-separated file only through its import dialog.
    QTest::newRow("csv to pdf") << QStringLiteral("plain.csv") << QStringLiteral("plain.pdf")
                                << QByteArray("%PDF-") << QString() << QString();
    QTest::newRow("text to pdf") << QStringLiteral("text.fodt") << QStringLiteral("text.pdf")
                                 << QByteArray("%PDF-") << QString() << QString();
    QTest::newRow("text to docx") << QStringLiteral("text.fodt") << QStringLiteral("text.docx")
                                  << QByteArray("word/document.xml")
                                  << QStringLiteral("text-back.txt")
                                  << QStringLiteral("Heron over the reeds");
    QTest::newRow("spreadsheet to xlsx")
            << QStringLiteral("sheets.fods") << QStringLiteral("sheets.xlsx")
            << QByteArray("xl/workbook.xml") << QStringLiteral("sheets-back.csv")
            << QStringLiteral("Quince,42");
}

void ConverterTest::convertsByExtension()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QByteArray, marker);
    QFETCH(QString, backTarget);
    QFETCH(QString, backContent);
    source = path(source);
    target = path(target);

    // Counts only the first conversion: it is compared before the way back adds a second signal.
    QSignalSpy converted(m_converter, &Converter::fileConverted);
    QCOMPARE(convert(source, target), savedStates);
    QCOMPARE(converted.count(), 1);
    QCOMPARE(m_converter->state(), Converter::Saved);
    QVERIFY(loggedLines().contains(QStringLiteral("Converting ") + quoted(source) + QLatin1Char(' ')
                                   + quoted(target)));
    QVERIFY(loggedLines().contains(QStringLiteral("Converted ") + quoted(target)));

    // PDF starts with its marker; the office open formats are zip files naming their main part.
    const QByteArray written = readAll(target);
    // The empty return columns of these rows must not be used: path() of an empty name would point
    // at the folder itself.
    if (marker.startsWith("%PDF-")) {
        QVERIFY2(written.startsWith(marker), written.left(16).constData());
        return;
    }
    QVERIFY(written.startsWith("PK"));
    // A zip file stores the names of its entries uncompressed, so the part can be found without
    // unpacking.
    QVERIFY(written.contains(marker));

    // The written file is a document the kit reads back, content and all.
    backTarget = path(backTarget);
    QCOMPARE(convert(target, backTarget), savedStates);
    // Looks for the content anywhere in the text, so a byte order mark or line ends added on
    // export do not matter.
    QVERIFY2(QString::fromUtf8(readAll(backTarget)).contains(backContent),
             readAll(backTarget).constData());
}

void ConverterTest::missingSourceFails()
{
    const QString source = path(QStringLiteral("absent.odt"));
    const QString target = path(QStringLiteral("absent.pdf"));
    QSignalSpy converted(m_converter, &Converter::fileConverted);

    // Opened is missing: the conversion ends while it is still opening the source.
    const QList<Converter::State> failed {Converter::Opening, Converter::Failed};
    QCOMPARE(convert(source, target), failed);
    QCOMPARE(linesStartingWith(QStringLiteral("Converting ")), 1);
    QCOMPARE(linesStartingWith(QStringLiteral("Converted ")), 0);
    // The "Failed " line belongs to a failed save, as in unwritableTargetFails(); a source that
    // does not open ends without it.
    QCOMPARE(linesStartingWith(QStringLiteral("Failed ")), 0);
    QCOMPARE(converted.count(), 0);
    QVERIFY(!QFile::exists(target));
}

void ConverterTest::unwritableTargetFails_data()
{
    QTest::addColumn<QString>("target");
    // Root writes into read-only folders, so the target's parent is made something that is
    // not a folder at all.
    QTest::newRow("parent is a file") << QStringLiteral("text.fodt/text.pdf");
    QTest::newRow("parent is a device") << QStringLiteral("/dev/null/text.pdf");
}

void ConverterTest::unwritableTargetFails()
{
    QFETCH(QString, target);
    // The device row is absolute already, and path() would turn it into an empty string.
    if (!target.startsWith(QLatin1Char('/')))
        target = path(target);
    QSignalSpy converted(m_converter, &Converter::fileConverted);

    // The source opens here, so the failure comes one step later than with a missing source, out
    // of Saving.
    const QList<Converter::State> failed {Converter::Opening, Converter::Opened, Converter::Saving,
                                          Converter::Failed};
    QCOMPARE(convert(m_text, target), failed);
    QVERIFY(loggedLines().contains(QStringLiteral("Failed ") + quoted(m_text) + QLatin1Char(' ')
                                   + quoted(target)));
    QCOMPARE(linesStartingWith(QStringLiteral("Converted ")), 0);
    QCOMPARE(converted.count(), 0);
    // The failed save must not have replaced or cut short the document it was read from.
    QCOMPARE(readAll(m_text), textDocument());
}

void ConverterTest::emitsOnlyOnChange()
{
    QSignalSpy changed(m_converter, &Converter::stateChanged);
    m_converter->setState(m_converter->state());
    QCOMPARE(changed.count(), 0);

    // Picks a state that differs from whatever the earlier cases left, so the first call is a
    // change and the second is not: after Saved, setting Saving twice gives one signal. Neither
    // choice is Opening, so the next conversion still announces its first state as a change.
    const Converter::State other = m_converter->state() == Converter::Saving ? Converter::Opened
                                                                             : Converter::Saving;
    m_converter->setState(other);
    m_converter->setState(other);
    QCOMPARE(changed.count(), 1);
    // The shared converter keeps this state although nothing is running. The next case converts
    // from it, so a state such as Saving alone must not make convert() refuse.
    QCOMPARE(m_converter->state(), other);
}

void ConverterTest::refusesSecondConversionWhileRunning()
{
    const QString first = path(QStringLiteral("first.pdf"));
    const QString second = path(QStringLiteral("second.pdf"));
    QList<Converter::State> states;
    connect(m_converter, &Converter::stateChanged, this,
            [&] { states.append(m_converter->state()); });

    // Both calls come before any report can arrive, so only the running flag can refuse.
    m_converter->convert(m_text, first);
    m_converter->convert(m_sheets, second);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    // waitForDone() blocks this thread without running its events, so the reports of the finished
    // worker are delivered only here.
    QTRY_VERIFY(!states.isEmpty() && states.last() == Converter::Saved);
    // The null slot stands for every slot of this object, which includes the lambda, as it was
    // connected with this object as its context.
    disconnect(m_converter, &Converter::stateChanged, this, nullptr);

    // Exactly one run: a second conversion let through, even one after the first, would add its
    // own states to the list.
    QCOMPARE(states, savedStates);
    QCOMPARE(linesStartingWith(QStringLiteral("Converting ")), 1);
    QVERIFY(QFile::exists(first));
    QVERIFY(!QFile::exists(second));
}

// Starts the second conversion from inside the handler of the first one's Saved. The converter
// must therefore count as free by the time it announces its final state, or the second call would
// be refused.
void ConverterTest::admitsNextConversionFromFinalReport()
{
    const QString first = path(QStringLiteral("chain-first.pdf"));
    const QString second = path(QStringLiteral("chain-second.pdf"));
    QSignalSpy converted(m_converter, &Converter::fileConverted);
    bool chained = false;
    connect(m_converter, &Converter::stateChanged, this, [&] {
        // Without the flag the Saved of the second conversion would start a third, and so on
        // without end.
        if (m_converter->state() == Converter::Saved && !chained) {
            chained = true;
            m_converter->convert(m_text, second);
        }
    });

    m_converter->convert(m_text, first);
    QTRY_VERIFY_WITH_TIMEOUT(chained, 120000);
    // Whatever the handler started has left the pool once the pool is idle.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    // The pool is idle by now, but the second signal may still be waiting in the event queue, so
    // the count is retried while events run.
    QTRY_COMPARE(converted.count(), 2);
    disconnect(m_converter, &Converter::stateChanged, this, nullptr);
    QVERIFY(readAll(second).startsWith("%PDF-"));
}

void ConverterTest::oneConversionPerProcess_data()
{
    QTest::addColumn<bool>("sharedFirst");
    // Both orders are tried, so that neither the converter made first nor the one made last is
    // favoured.
    QTest::newRow("shared converter first") << true;
    QTest::newRow("new converter first") << false;
}

// Every converter of a process gets the same kit instance, so a conversion of one converter
// keeps every other converter out until it is done.
void ConverterTest::oneConversionPerProcess()
{
    QFETCH(bool, sharedFirst);
    Converter other(QStringLiteral(OFFICE_KIT_DIR));
    // The kit has already started for the shared converter; a second converter in the process must
    // still come up ready.
    QCOMPARE(other.state(), Converter::Initilize);
    Converter *first = sharedFirst ? m_converter : &other;
    Converter *second = sharedFirst ? &other : m_converter;
    const QString firstTarget = path(QStringLiteral("process-first.pdf"));
    const QString secondTarget = path(QStringLiteral("process-second.pdf"));
    // Both rows use the same two names, and the first row leaves both files behind. Without this
    // the second row would find the refused target already there.
    QFile::remove(firstTarget);
    QFile::remove(secondTarget);

    QList<Converter::State> firstStates;
    connect(first, &Converter::stateChanged, this, [&] { firstStates.append(first->state()); });
    QSignalSpy secondChanged(second, &Converter::stateChanged);
    // Noted beforehand because the shared converter arrives with the state of an earlier case, not
    // with a fixed one.
    const Converter::State secondBefore = second->state();

    // Both calls come before any report can arrive.
    first->convert(m_text, firstTarget);
    second->convert(m_sheets, secondTarget);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    QTRY_VERIFY(!firstStates.isEmpty() && firstStates.last() == Converter::Saved);
    disconnect(first, &Converter::stateChanged, this, nullptr);

    QCOMPARE(firstStates, savedStates);
    // The refusal is silent: the converter kept out neither emits a signal nor changes its state,
    // and the log shows one "Converting " line for the two calls.
    QCOMPARE(secondChanged.count(), 0);
    QCOMPARE(second->state(), secondBefore);
    QCOMPARE(linesStartingWith(QStringLiteral("Converting ")), 1);
    QVERIFY(readAll(firstTarget).startsWith("%PDF-"));
    QVERIFY(!QFile::exists(secondTarget));

    // Refused, not shut out: once the first is done the other converter converts.
    QCOMPARE(convert(m_sheets, secondTarget, second), savedStates);
    QVERIFY(readAll(secondTarget).startsWith("%PDF-"));
}

// The kit is given back by the conversion, not by its converter, which may be gone before the
// conversion ends.
void ConverterTest::kitFreeAfterConverterGoneMidConversion()
{
    // Made on the heap so that it can be destroyed while its conversion is still in the pool.
    auto *gone = new Converter(QStringLiteral(OFFICE_KIT_DIR));
    QCOMPARE(gone->state(), Converter::Initilize);
    const QString goneTarget = path(QStringLiteral("gone.pdf"));
    gone->convert(m_text, goneTarget);
    // No events have run since convert(), so the converter goes before it could receive a single
    // report.
    delete gone;
    // With the converter gone there is no signal to wait for; the idle pool is the only sign that
    // the conversion has ended.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    QCoreApplication::processEvents();
    // The conversion is carried through without its converter, not dropped with it.
    QVERIFY(readAll(goneTarget).startsWith("%PDF-"));

    const QString target = path(QStringLiteral("after-gone.pdf"));
    // Had the kit stayed taken, this call would be refused and would return an empty list instead
    // of the four states.
    QCOMPARE(convert(m_text, target), savedStates);
    QVERIFY(readAll(target).startsWith("%PDF-"));
}

CONVERTER_TEST_MAIN(ConverterTest)
#include "tst_converter.moc"
