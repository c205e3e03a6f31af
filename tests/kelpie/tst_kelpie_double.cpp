// The worker's start-up, loading, error mapping and callback forwarding against the stand-in
// kit, which is scripted per case and records every call the worker makes.

#include "kelpieclient.h"
#include "kitsequence.h"
#include "lokdoublecontrol.h"
#include "timefactor.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

namespace {

const QString Worker = QStringLiteral(KELPIE_DOUBLE_PROGRAM);
// Milliseconds, and an upper limit only: the waits return as soon as their condition holds, so a
// generous value costs time just when a test fails.
constexpr int Timeout = 20000;

// The lines of a message log a test compares; "Socket created" comes whenever the client
// happens to connect, so the cases that do not look at it leave it out.
QStringList described(const QVector<LoEvent::Message> &messages, bool withSocketCreated = false)
{
    QStringList lines;
    for (const LoEvent::Message &message : messages) {
        // The type is tested before the payload is decoded, since only a Debug message is known to
        // hold a string. Other Debug messages stay in the list.
        if (!withSocketCreated && message.header.commandType == LoEvent::Debug
            && LoEvent::decode<QString>(message) == QLatin1String("Socket created"))
            continue;
        lines << LoEvent::describe(message);
    }
    return lines;
}

// One worker on the stand-in kit, with its own script, call log and document file.
class DoubleWorker
{
public:
    // Writes script and document, then starts the worker through the client. It prepares again
    // even after an earlier prepare(), so a test that needs the document's path first can call
    // both, but must pass the same script twice; the second one is what the worker reads.
    bool start(const LokDoubleScript &script, const QString &argument = QString())
    {
        if (!prepare(script))
            return false;
        // The environment tells the worker's kit where its script and log are, so it has to be set
        // before the process is started.
        client.setProcessEnvironment(sandbox.environment());
        return client.start(Worker, argument.isEmpty() ? document : argument, Timeout);
    }

    // Writes the script and the document; the stand-in loads whatever file it is given.
    bool prepare(const LokDoubleScript &script)
    {
        if (!sandbox.isValid() || !sandbox.writeScript(script))
            return false;
        // The document lies beside the script in the sandbox of this one worker, so tests do not
        // share a file.
        document = QFileInfo(sandbox.scriptPath()).dir().filePath(QStringLiteral("doc.odt"));
        QFile file(document);
        // Opening for writing creates the file, or empties it when prepare() runs a second time.
        // Nothing is written; the file is closed when it goes out of scope.
        return file.open(QIODevice::WriteOnly);
    }

    // Ends on success and on failure alike: true means that the load is over, not that there is a
    // document. Callers that need one have to check for LoadStatus or Error themselves.
    bool waitForLoad()
    {
        return client.waitFor(
                [this] {
                    return client.count(LoEvent::LoadStatus) || client.count(LoEvent::Error);
                },
                Timeout);
    }

    // The stand-in's call log without the callbacks it made itself.
    QStringList kitCalls() const
    {
        // Callbacks may be logged from another thread and could land anywhere between the worker's
        // calls. Without them the remaining lines have an order that a test can compare.
        QStringList calls = sandbox.log().lines();
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const QString &line) {
                                       return line.startsWith(QLatin1String("callback "));
                                   }),
                    calls.end());
        return calls;
    }

    // Declared before the client and therefore destroyed after it, so the sandbox's directory is
    // still there while the client is taken down.
    LokDoubleSandbox sandbox;
    KelpieClient client;
    // Empty until prepare() has run.
    QString document;
};

// The log line for taking the progress callback away again, which shows as a registration with two
// nulls. Tests expect it in their lists and also wait for it as the sign that documentLoad has
// returned.
const QString OfficeUnregistered = QStringLiteral(
        "registerCallback office callback=<null> data=<null>");

} // namespace

// Most tests run a DoubleWorker through its client. Those that need the process itself, for its
// exit status, its standard error or a moment without a client, start a QProcess and, where
// needed, connect the client by name.
class TestKelpieDouble : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usage_data();
    void usage();
    void kitStartFails_data();
    void kitStartFails();
    void loadSequence_data();
    void loadSequence();
    void unnamedPartIsEmptyNotNull();
    void kitCallsDuringLoad_data();
    void kitCallsDuringLoad();
    void errorTexts_data();
    void errorTexts();
    void passwordRequestEndsLoad_data();
    void passwordRequestEndsLoad();
    void callbacksFromKitThreadInOrder();
    void kitCallsOffTheMainThread_data();
    void kitCallsOffTheMainThread();
    void closedWhileKitHoldsSetUp();
    void callbacksDuringSetUpFollowTheDescription();
    void lateClientGetsQueueInOrder();
    void clientCloseEndsWorker_data();
    void clientCloseEndsWorker();
    void staleSocketIsReplaced();
    void spareMakesItsFirstDocumentUnasked();
};

void TestKelpieDouble::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Together the rows cover both sides of the accepted counts: one argument starts a spare, two
    // are a document and a socket name, as other tests here pass them.
    QTest::newRow("none") << QStringList();
    // One argument is the spare's socket name.
    QTest::newRow("three") << QStringList {QStringLiteral("doc.odt"), QStringLiteral("kelpie-x"),
                                           QStringLiteral("more")};
}

void TestKelpieDouble::usage()
{
    QFETCH(QStringList, arguments);
    QProcess worker;
    worker.start(Worker, arguments);
    QVERIFY(worker.waitForFinished(Timeout));
    QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
    // Asking for the usage text by a wrong count is an orderly exit with code 2, which sets it
    // apart from a crash.
    QCOMPARE(worker.exitCode(), 2);
    const QByteArray err = worker.readAllStandardError();
    // Exactly one line: it starts with the word, ends with a line break, and that break is the
    // only one. The output is passed on so that a failure shows what was printed instead.
    QVERIFY2(err.startsWith("Usage: ") && err.endsWith('\n') && err.count('\n') == 1, err);
    QVERIFY(worker.readAllStandardOutput().isEmpty());
}

void TestKelpieDouble::kitStartFails_data()
{
    // Two ways for the kit to fail at the start: the hook returns no kit at all, or it returns one
    // whose class table is empty. The second would crash at the first call if the worker tested
    // only the pointer.
    QTest::addColumn<bool>("nullKit");
    QTest::newRow("no kit") << true;
    QTest::newRow("empty class table") << false;
}

// The log forwarder is not installed yet, so the fatal text goes to standard error.
void TestKelpieDouble::kitStartFails()
{
    QFETCH(bool, nullKit);
    DoubleWorker worker;
    QVERIFY(worker.prepare(LokDoubleScript().setStartFails(nullKit)));
    QProcess process;
    process.setProcessEnvironment(worker.sandbox.environment());
    // Started without the client, because the test needs the raw standard error. The second
    // argument is a socket name that nobody connects to.
    process.start(Worker, {worker.document, QStringLiteral("kelpie-start-fails")});
    QVERIFY(process.waitForFinished(Timeout));
    // A fatal message aborts the process, which QProcess reports as a crash. The text checked next
    // tells this intended end from any other crash.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("Worker error: can't init the office instance"), err);
    // The worker must stop before it tries to load anything with a kit it does not have.
    QVERIFY(!worker.sandbox.log().lines().join('\n').contains(QLatin1String("documentLoad")));
}

void TestKelpieDouble::loadSequence_data()
{
    // The script travels as its text, since that is a type the table can hold; the test turns it
    // back into a script with addLine().
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected");

    const QString ready = QStringLiteral("OfficeReady true");
    const QString loaded = QStringLiteral("LoadStatus true");
    // A placeholder: the message contains the document's path, which is known only once the worker
    // of the row has been prepared. loadSequence() puts the real line in.
    const QString load = QStringLiteral("@load");

    // Progress values come from the kit as text. One that is not a number is still reported, as 0,
    // and does not end the load or suppress the values after it.
    QTest::newRow("text with progress")
            << LokDoubleScript()
                       .setPageRectangles("0, 0, 100, 200; 0, 200, 100, 200")
                       .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "37")
                       .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "not a number")
                       .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "100")
                       .text()
            << QStringList {
                       ready,
                       load,
                       QStringLiteral("LoadProgress 37"),
                       QStringLiteral("LoadProgress 0"),
                       QStringLiteral("LoadProgress 100"),
                       QStringLiteral("DocumentType 0"),
                       QStringLiteral("PageRectangles (QRect(0,0 100x200), QRect(0,200 100x200))"),
                       loaded};
    // Other callbacks of the load are logged, also a type the kit has no name for.
    QTest::newRow("load callbacks logged")
            << LokDoubleScript()
                       .addProgress(LOK_CALLBACK_STATUS_INDICATOR_START, "Loading")
                       .addProgress(1000, "x")
                       .setPageRectangles("0, 0, 10, 10")
                       .text()
            << QStringList {
                       ready,
                       load,
                       describedDebug(QStringLiteral("Loading call back type: "
                                                     "LOK_CALLBACK_STATUS_INDICATOR_START data: "
                                                     "\"Loading\"")),
                       describedDebug(QStringLiteral(
                               "Loading call back type: LOK_CALLBACK(1000) data: \"x\"")),
                       QStringLiteral("DocumentType 0"),
                       QStringLiteral("PageRectangles (QRect(0,0 10x10))"),
                       loaded};
    // Of seven entries three remain. Zero width, negative height, three numbers and the blank
    // entry are dropped. "x, y, 3, 4" stays because unreadable numbers count as 0, giving 0,0 3x4,
    // and of the five numbers in the last entry the first four are used, giving 7,8 9x10.
    QTest::newRow("rectangles: empty and short entries dropped")
            << LokDoubleScript()
                       .setPageRectangles("0, 0, 100, 200; 5, 5, 0, 10; 5, 5, 10, -1; 1, 2, 3; ;"
                                          "x, y, 3, 4; 7,8,9,10,11")
                       .text()
            << QStringList {ready, load, QStringLiteral("DocumentType 0"),
                            QStringLiteral("PageRectangles (QRect(0,0 100x200), QRect(0,0 3x4), "
                                           "QRect(7,8 9x10))"),
                            loaded};
    // The message is sent with an empty list too, so the client learns that there are no pages
    // instead of waiting for them.
    QTest::newRow("no rectangles") << LokDoubleScript().setPageRectangles("").text()
                                   << QStringList {ready, load, QStringLiteral("DocumentType 0"),
                                                   QStringLiteral("PageRectangles ()"), loaded};
    // A document of the kind "other" is described by its rectangles, as a text is, and gets no
    // PageCount.
    QTest::newRow("other document")
            << LokDoubleScript()
                       .setDocumentType(LOK_DOCTYPE_OTHER)
                       .setPageRectangles("1, 2, 3, 4")
                       .text()
            << QStringList {ready, load, QStringLiteral("DocumentType 4"),
                            QStringLiteral("PageRectangles (QRect(1,2 3x4))"), loaded};
    // Documents made of parts are described by a count and then by size and name for each part in
    // turn. LoadStatus comes last, so a client that has it also has the whole description.
    QTest::newRow("spreadsheet") << LokDoubleScript()
                                            .setDocumentType(LOK_DOCTYPE_SPREADSHEET)
                                            .addPart(QSize(100, 200), "Alpha")
                                            .addPart(QSize(300, 400), "Beta")
                                            .addPart(QSize(500, 600), "Gamma")
                                            .text()
                                 << QStringList {ready,
                                                 load,
                                                 QStringLiteral("DocumentType 1"),
                                                 QStringLiteral("PageCount 3"),
                                                 QStringLiteral("PageSize 0 QSize(100, 200)"),
                                                 QStringLiteral("PageName 0 \"Alpha\""),
                                                 QStringLiteral("PageSize 1 QSize(300, 400)"),
                                                 QStringLiteral("PageName 1 \"Beta\""),
                                                 QStringLiteral("PageSize 2 QSize(500, 600)"),
                                                 QStringLiteral("PageName 2 \"Gamma\""),
                                                 loaded};
    // The literals are split because the d after \xaf is a hex digit and would become part of the
    // escape. The name with the ï checks that part names are read as UTF-8.
    QTest::newRow("presentation") << LokDoubleScript()
                                             .setDocumentType(LOK_DOCTYPE_PRESENTATION)
                                             .addPart(QSize(28000, 15750), "Slide 1")
                                             .addPart(QSize(28000, 15750),
                                                      "Sl\xc3\xaf"
                                                      "de 2")
                                             .text()
                                  << QStringList {ready,
                                                  load,
                                                  QStringLiteral("DocumentType 2"),
                                                  QStringLiteral("PageCount 2"),
                                                  QStringLiteral("PageSize 0 QSize(28000, 15750)"),
                                                  QStringLiteral("PageName 0 \"Slide 1\""),
                                                  QStringLiteral("PageSize 1 QSize(28000, 15750)"),
                                                  QString::fromUtf8("PageName 1 \"Sl\xc3\xaf"
                                                                    "de 2\""),
                                                  loaded};
    // No parts is a valid answer: the count of 0 is sent, no sizes or names follow, and the load
    // still succeeds.
    QTest::newRow("drawing without parts")
            << LokDoubleScript().setDocumentType(LOK_DOCTYPE_DRAWING).text()
            << QStringList {ready, load, QStringLiteral("DocumentType 3"),
                            QStringLiteral("PageCount 0"), loaded};
    // The number is passed on as the kit gave it. The script has a part, but neither a count nor
    // rectangles are sent, because the worker does not know which of the two fits the type.
    QTest::newRow("unknown document type")
            << LokDoubleScript().setDocumentType(7).addPart(QSize(1, 1), "x").text()
            << QStringList {ready, load, QStringLiteral("DocumentType 7"), loaded};
}

void TestKelpieDouble::loadSequence()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);

    DoubleWorker worker;
    QVERIFY(worker.start(LokDoubleScript().addLine(script)));
    QVERIFY(worker.waitForLoad());
    // Done after the start, because that is what fills in the document's path. Only the entry with
    // the placeholder contains "@load", so the others stay as they are.
    expected.replaceInStrings(QStringLiteral("@load"),
                              describedDebug(QStringLiteral("Load documend ") + worker.document));
    // The whole log is compared, not just a selection, so a message too many or in another place
    // fails the row as well.
    QCOMPARE(described(worker.client.log()), expected);
}

// The kit may return null for a part's name or an empty text. Either way the client must get an
// empty string, which is different on the wire from a null one.
void TestKelpieDouble::unnamedPartIsEmptyNotNull()
{
    DoubleWorker worker;
    QVERIFY(worker.start(LokDoubleScript()
                                 .setDocumentType(LOK_DOCTYPE_SPREADSHEET)
                                 .addPart(QSize(10, 20), QByteArray())
                                 .addPart(QSize(10, 20), "")));
    QVERIFY(worker.waitForLoad());
    QCOMPARE(worker.client.count(LoEvent::PageName), 2);
    // Both parts go through the same checks, the null name first and the empty one second. The
    // expected bytes put the part's single digit after seven zeros: part 1 gives 00 00 00 01 and
    // then the length 00 00 00 00. More than ten parts would break that construction.
    for (int part = 0; part < 2; ++part) {
        const LoEvent::Message message = worker.client.message(LoEvent::PageName, part);
        const LoEvent::PayloadPageName name = LoEvent::decode<LoEvent::PayloadPageName>(message);
        QCOMPARE(name.pageIndex, part);
        QVERIFY(name.name.isEmpty());
        // isEmpty() is true for a null string as well, so this second check is the one that tells
        // them apart.
        QVERIFY(!name.name.isNull());
        // index, then a string of length 0 (a null one would be FF FF FF FF)
        QCOMPARE(message.payload,
                 QByteArray::fromHex("0000000" + QByteArray::number(part) + "00000000"));
    }
}

void TestKelpieDouble::kitCallsDuringLoad_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("fileUrl");
    QTest::addColumn<QStringList>("expected");

    // The loader's callback is gone before the document is set up.
    const QStringList loaded {QStringLiteral("libreofficekit_hook_2 path=")
                                      + LokDouble::programDir() + QStringLiteral(" profile=<null>"),
                              QStringLiteral("registerCallback office callback=<set> data=<set>"),
                              QStringLiteral("setOptionalFeatures 59"),
                              QStringLiteral("documentLoadWithOptions url=@url options=''")};
    // After a load that worked, taking the callback away is the very next call. The failed load at
    // the end of the table starts from the shorter list, because other calls come in between
    // there.
    const QStringList start = loaded + QStringList {OfficeUnregistered};
    const QString documentCallback = QStringLiteral(
            "registerCallback document callback=<set> data=<set>");
    // A raw string, so that the JSON appears as the kit logs it. The rows for a spreadsheet and a
    // drawing use it; texts are initialised with another setting, and documents of the kinds
    // "other" and unknown are not initialised at all.
    const QString author = QStringLiteral(
            R"(initializeForRendering {".uno:Author":{"type":"string","value":"Local Host #0"}})");

    // The type has to be asked first, as it decides both the rendering settings and whether
    // rectangles or parts are read.
    QTest::newRow("text") << LokDoubleScript().text() << false
                          << start
                    + QStringList {
                            documentCallback, QStringLiteral("getDocumentType"),
                            QStringLiteral(
                                    R"(initializeForRendering {".uno:ShowAnnotations":{"type":"void"}})"),
                            QStringLiteral("getPartPageRectangles")};
    // The same calls as for a plain path. "@url" stands for the argument as given, so this row
    // shows that a file URL is handed to the kit unchanged.
    QTest::newRow("text as file URL") << LokDoubleScript().text() << true
                                      << start
                    + QStringList {
                            documentCallback, QStringLiteral("getDocumentType"),
                            QStringLiteral(
                                    R"(initializeForRendering {".uno:ShowAnnotations":{"type":"void"}})"),
                            QStringLiteral("getPartPageRectangles")};
    QTest::newRow("other") << LokDoubleScript().setDocumentType(LOK_DOCTYPE_OTHER).text() << false
                           << start
                    + QStringList {documentCallback, QStringLiteral("getDocumentType"),
                                   QStringLiteral("getPartPageRectangles")};
    // The kit gives the size of the current part only, so each part is selected before its size is
    // read. This moves the kit away from the first part, and the last call brings it back, so that
    // the document starts out on part 0.
    QTest::newRow("spreadsheet") << LokDoubleScript()
                                            .setDocumentType(LOK_DOCTYPE_SPREADSHEET)
                                            .addPart(QSize(1, 1), "a")
                                            .addPart(QSize(1, 1), "b")
                                            .text()
                                 << false
                                 << start
                    + QStringList {documentCallback,
                                   QStringLiteral("getDocumentType"),
                                   author,
                                   QStringLiteral("getParts"),
                                   QStringLiteral("setPart 0"),
                                   QStringLiteral("getDocumentSize"),
                                   QStringLiteral("getPartName 0"),
                                   QStringLiteral("setPart 1"),
                                   QStringLiteral("getDocumentSize"),
                                   QStringLiteral("getPartName 1"),
                                   // Back on the first part.
                                   QStringLiteral("setPart 0")};
    // Without parts there is no setPart, not even the one that returns to the first.
    QTest::newRow("drawing") << LokDoubleScript().setDocumentType(LOK_DOCTYPE_DRAWING).text()
                             << false
                             << start
                    + QStringList {documentCallback, QStringLiteral("getDocumentType"), author,
                                   QStringLiteral("getParts")};
    // Nothing is asked beyond the type, which matches the description such a document gets: its
    // type and LoadStatus.
    QTest::newRow("unknown type") << LokDoubleScript().setDocumentType(9).text() << false
                                  << start
                    + QStringList {documentCallback, QStringLiteral("getDocumentType")};
    // The kit forgets its error text at the next office call: it must be read before the
    // progress callback is taken away again.
    QTest::newRow("failed load")
            << LokDoubleScript().setLoadFails("ComponentLoader is not available").text() << false
            << loaded
                    + QStringList {QStringLiteral("getError"),
                                   QStringLiteral("freeError ComponentLoader is not available"),
                                   OfficeUnregistered};
}

void TestKelpieDouble::kitCallsDuringLoad()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, fileUrl);
    QFETCH(QStringList, expected);

    DoubleWorker worker;
    // Prepared once before the start, because the URL is made from the document's path. start()
    // then writes the same script and document again.
    QVERIFY(worker.prepare(LokDoubleScript().addLine(script)));
    const QString argument = fileUrl ? QUrl::fromLocalFile(worker.document).toString()
                                     : worker.document;
    QVERIFY(worker.start(LokDoubleScript().addLine(script), argument));
    QVERIFY(worker.waitForLoad());
    // The client may hear of a failed load before the worker has made its last kit call. Waiting
    // for that call keeps the comparison from reading an unfinished log.
    QVERIFY(worker.sandbox.log().waitFor(
            QRegularExpression(QRegularExpression::escape(OfficeUnregistered))));
    // The placeholder sits inside a longer line, and replaceInStrings() replaces just that part of
    // it.
    expected.replaceInStrings(QStringLiteral("@url"), argument);

    // One thread makes every call of the load, so their order is fixed.
    QCOMPARE(worker.kitCalls(), expected);
}

void TestKelpieDouble::errorTexts_data()
{
    // The kit reports a failure as text only, and the worker turns it into a number for the
    // client. The table lists one text for each known number, the texts that are missing and those
    // that are merely similar.
    QTest::addColumn<QByteArray>("errorText");
    QTest::addColumn<int>("code");
    QTest::newRow("no file name") << QByteArray("Filename to load was not provided.") << 1;
    QTest::newRow("no context") << QByteArray("ComponentContext is not available") << 5;
    QTest::newRow("no loader") << QByteArray("ComponentLoader is not available") << 6;
    QTest::newRow("empty reference")
            << QByteArray("loadComponentFromURL returned an empty reference") << 3;
    // Empty and null give the same code, 4: in either case the kit gave no reason. An unknown
    // reason is something else and gets 99.
    QTest::newRow("empty text") << QByteArray("") << 4;
    QTest::newRow("null text") << QByteArray() << 4;
    QTest::newRow("unknown text") << QByteArray("Unsupported URL <file:///x>") << 99;
    // One full stop more than the known text, and the code is 99 instead of 6. The comparison
    // covers the whole text and, as the next row shows, its case.
    QTest::newRow("whole text only") << QByteArray("ComponentLoader is not available.") << 99;
    QTest::newRow("case matters") << QByteArray("componentloader is not available") << 99;
}

void TestKelpieDouble::errorTexts()
{
    QFETCH(QByteArray, errorText);
    QFETCH(int, code);

    DoubleWorker worker;
    QVERIFY(worker.start(LokDoubleScript().setLoadFails(errorText)));
    QVERIFY(worker.waitForLoad());
    // The failure takes the place of the description: no DocumentType, no LoadStatus, and the
    // error is the last message.
    QCOMPARE(described(worker.client.log()),
             (QStringList {QStringLiteral("OfficeReady true"),
                           describedDebug(QStringLiteral("Load documend ") + worker.document),
                           QStringLiteral("Error %1").arg(code)}));
    // No document, but the worker stays up for its client.
    QTest::qWait(200);
    // The pause before this check gives a worker that would quit over the error the time to do so;
    // looked at immediately, it might still be running.
    QCOMPARE(worker.client.processState(), QProcess::Running);
    QVERIFY(worker.client.isConnected());
}

void TestKelpieDouble::passwordRequestEndsLoad_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("answer");
    // The Error code; 0 for a document that loads.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("kitGot");
    // Null stands for a client that cancels. The row "password, empty" uses an empty string that
    // is not null, which is a real answer and has to stay distinct.
    const QString none;
    // The stand-in fails the load without the password to modify too, which the office would
    // open read-only: that failure is no missing password to open.
    QTest::newRow("password, none")
            << int(LOK_CALLBACK_DOCUMENT_PASSWORD) << none << 8 << QStringLiteral("<null>");
    // The code is 3, the same as for a load that returned an empty reference, and not the 8 that
    // tells the client a password to open is missing.
    QTest::newRow("password to modify, none") << int(LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY)
                                              << none << 3 << QStringLiteral("<null>");
    // The kit gets the password as UTF-8, and the empty one as a password.
    QTest::newRow("password, beyond ASCII")
            << int(LOK_CALLBACK_DOCUMENT_PASSWORD) << QStringLiteral("p\u00e4ss w\u00f6rd") << 0
            << QStringLiteral("p\u00e4ss w\u00f6rd");
    QTest::newRow("password, empty") << int(LOK_CALLBACK_DOCUMENT_PASSWORD)
                                     << QString(QLatin1String("")) << 0 << QStringLiteral("''");
    QTest::newRow("password to modify, given")
            << int(LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) << QStringLiteral("edit") << 0
            << QStringLiteral("edit");
}

void TestKelpieDouble::passwordRequestEndsLoad()
{
    QFETCH(int, request);
    QFETCH(QString, answer);
    QFETCH(int, code);
    QFETCH(QString, kitGot);
    DoubleWorker worker;
    QVector<int> kinds;
    // Connected before the start, because the request comes in the middle of the load and the load
    // goes on only after the answer.
    connect(&worker.client, &KelpieLink::passwordRequested, &worker.client, [&](int kind) {
        kinds << kind;
        // Tested with isNull() and not isEmpty(), since an empty password is sent like any other.
        if (answer.isNull())
            worker.client.cancelPassword();
        else
            worker.client.sendPassword(answer);
    });
    QVERIFY(worker.start(LokDoubleScript().requestPassword(request)));
    QVERIFY(worker.waitForLoad());
    // The list has exactly one entry, so the client was asked once, with the kind that belongs to
    // the kit's callback. A worker that asked again after the answer would add a second.
    QCOMPARE(kinds,
             QVector<int> {request == LOK_CALLBACK_DOCUMENT_PASSWORD
                                   ? int(LoEvent::PasswordToOpen)
                                   : int(LoEvent::PasswordToModify)});
    QCOMPARE(worker.client.count(LoEvent::LoadStatus), code ? 0 : 1);
    // When the document loads, the log has no Error message, and what is decoded in its place
    // reads as 0. The row's code of 0 therefore also checks that no error was sent.
    QCOMPARE(LoEvent::decode<int>(worker.client.message(LoEvent::Error)), code);
    // The kit is told in either case: after a cancel it gets a null password, not silence. The
    // call names the document the password is for.
    QVERIFY2(worker.sandbox.log().contains(QStringLiteral("setDocumentPassword url=%1 password=%2")
                                                   .arg(worker.document, kitGot)),
             qPrintable(worker.sandbox.log().lines().join('\n')));
    const QString name = request == LOK_CALLBACK_DOCUMENT_PASSWORD
            ? QStringLiteral("LOK_CALLBACK_DOCUMENT_PASSWORD")
            : QStringLiteral("LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY");
    // A password request is logged like other callbacks of the load, and its data is the
    // document's path. The password is not part of that line.
    QVERIFY(described(worker.client.log())
                    .contains(
                            describedDebug(QStringLiteral("Loading call back type: %1 data: \"%2\"")
                                                   .arg(name, worker.document))));
}

void TestKelpieDouble::callbacksFromKitThreadInOrder()
{
    LokDoubleScript script;
    // The list is both what the script makes the kit send and what the client must receive, so a
    // callback added here is checked without further changes.
    QList<QPair<int, QByteArray>> made;
    made << qMakePair(int(LOK_CALLBACK_INVALIDATE_TILES), QByteArray("0, 0, 100, 100"))
         << qMakePair(int(LOK_CALLBACK_TEXT_SELECTION), QByteArray(""))
         << qMakePair(int(LOK_CALLBACK_TEXT_SELECTION), QByteArray())
         << qMakePair(int(LOK_COMMAND_BLOCKED), QByteArray("{\"kind\":\"x\"}"));
    // Forty callbacks of one type that differ only in their number: a pair that changed places on
    // the way would be noticed.
    for (int i = 0; i < 40; ++i)
        made << qMakePair(int(LOK_CALLBACK_STATE_CHANGED),
                          QByteArray(".uno:Bold=") + QByteArray::number(i));
    for (const auto &callback : made)
        script.addCallback(LokDoubleScript::AfterRegistration, callback.first, callback.second);

    DoubleWorker worker;
    QVERIFY(worker.start(script));
    QVERIFY(worker.waitForLoad());
    QVERIFY(worker.client.waitForMessages(LoEvent::CallbakEvent, made.size(), Timeout));
    // The wait above ends when enough events are in. This short pause lets any surplus arrive, so
    // that the comparison of the sizes can find it.
    QTest::qWait(100);
    const QVector<LoEvent::Message> events = worker.client.messages(LoEvent::CallbakEvent);
    QCOMPARE(events.size(), made.size());
    for (int i = 0; i < made.size(); ++i) {
        const LoEvent::PayloadCallbackEvent event = LoEvent::decode<LoEvent::PayloadCallbackEvent>(
                events.at(i));
        QCOMPARE(event.type, made.at(i).first);
        QCOMPARE(event.payload, made.at(i).second);
        // Needed beside the comparison above, because a null array and an empty one are equal to
        // operator==.
        QCOMPARE(event.payload.isNull(), made.at(i).second.isNull());
    }
    // A null text travels as a null array, an empty one with length 0.
    QVERIFY(events.at(2).payload.endsWith(QByteArray::fromHex("ffffffff")));
    // Entries 1 and 2 of the list are the empty and the null text. The payload of the record comes
    // last, so its four-byte length is at the end of the message.
    QVERIFY(events.at(1).payload.endsWith(QByteArray::fromHex("00000000")));

    // Calls from other threads queue behind the document's description.
    int loaded = -1;
    // Both positions start at -1 and keep the first match. Should either message be missing, the
    // check at the end fails: loaded stays below 0, or firstEvent is not greater than it.
    int firstEvent = -1;
    const QVector<LoEvent::Message> &log = worker.client.log();
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).header.commandType == LoEvent::LoadStatus && loaded < 0)
            loaded = i;
        if (log.at(i).header.commandType == LoEvent::CallbakEvent && firstEvent < 0)
            firstEvent = i;
    }
    QVERIFY(loaded >= 0 && firstEvent > loaded);
}

void TestKelpieDouble::kitCallsOffTheMainThread_data()
{
    // The two kinds of document take different ways through the set-up, by rectangles and by
    // parts. The spreadsheet's part is as large as the tile that the test asks for.
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("text") << LokDoubleScript().text();
    QTest::newRow("spreadsheet") << LokDoubleScript()
                                            .setDocumentType(LOK_DOCTYPE_SPREADSHEET)
                                            .addPart(QSize(3840, 3840), "a")
                                            .text();
}

// The main thread serves the client and sees it go: were it to wait for the kit, which may
// hold its own lock for as long as it likes, the worker would fall silent and could not even
// be closed. Only the kit's start is the main thread's.
void TestKelpieDouble::kitCallsOffTheMainThread()
{
    QFETCH(QByteArray, script);

    DoubleWorker worker;
    // Prepared and started by hand instead of through start(), which would set the plain sandbox
    // environment and lose the extra variable.
    QVERIFY(worker.prepare(LokDoubleScript().addLine(script)));
    QProcessEnvironment environment = worker.sandbox.environment();
    environment.insert(QStringLiteral("LOKDOUBLE_MARK_MAIN_THREAD"), QStringLiteral("1"));
    worker.client.setProcessEnvironment(environment);
    QVERIFY(worker.client.start(Worker, worker.document, Timeout));
    QVERIFY(worker.waitForLoad());
    // waitForLoad() also returns for an error, so this makes sure that there is a document to
    // paint.
    QCOMPARE(worker.client.count(LoEvent::LoadStatus), 1);
    // The document in use after the load: a paint and an office command.
    const LoEvent::PayloadNewTile tile = worker.client.renderTile(
            KelpieClient::renderRequest(0, QRect(0, 0, 3840, 3840), QSize(256, 256)));
    // A tile with a shared memory key has really been painted, so the log now includes the calls
    // of a paint.
    QVERIFY(!tile.sharedMemKey.isEmpty());
    worker.client.getTextSelection(QStringLiteral("text/plain"));
    QVERIFY(worker.client.waitForMessages(LoEvent::CallbackTextSelection, 1, Timeout));

    const LokDoubleLog log = worker.sandbox.log();
    // These two checks keep the next one honest: a log without any calls from the set-up or the
    // office command would have no marks either.
    QVERIFY(log.contains(QStringLiteral("getDocumentType")));
    QVERIFY(!log.calls(QStringLiteral("getTextSelection")).isEmpty());
    // Exactly one marked line may remain, the start of the kit. A call that moves to the main
    // thread adds its line here, and the failure names it.
    QCOMPARE(log.matching(QRegularExpression(QStringLiteral(" \\[main thread\\]$"))),
             QStringList {QStringLiteral("libreofficekit_hook_2 path=") + LokDouble::programDir()
                          + QStringLiteral(" profile=<null> [main thread]")});
}

// A kit that never returns from setting the document up leaves the client without an answer,
// but a client that gives up still ends the worker, at once and cleanly.
void TestKelpieDouble::closedWhileKitHoldsSetUp()
{
    DoubleWorker worker;
    QVERIFY(worker.sandbox.isValid());
    const LokDoubleGate gate = worker.sandbox.gate();
    // A failed check returns from the test at once, and the kit would stay held. The guard opens
    // the gate on each way out, and before the worker is destroyed, since it was created later.
    const auto release = qScopeGuard([&gate] { gate.releaseAll(); });
    QVERIFY(worker.start(LokDoubleScript().setGate(gate.directory()).holdDocumentType()));
    // Waits until the kit has logged the call it is held in. Closing earlier would test a worker
    // that is still loading, not one whose kit is blocked in the set-up.
    QVERIFY(worker.sandbox.log().waitFor(QRegularExpression(QStringLiteral("^getDocumentType$")),
                                         Timeout));
    QTest::qWait(200);
    // Confirms that the gate holds: with an answer from the kit the client would have the type by
    // now.
    QCOMPARE(worker.client.count(LoEvent::DocumentType), 0);

    worker.client.close();
    // The gate is still closed at this point. The worker must therefore end without waiting for
    // its kit, and within five seconds.
    QVERIFY(worker.client.waitForFinished(5000));
    // Not killed and not crashed: the exit is the same as that of a worker whose document loaded.
    QCOMPARE(worker.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.client.exitCode(), 0);
}

// The kit calls back as soon as the loader registers, while the document is still being set up
// and the client knows nothing of it yet.
void TestKelpieDouble::callbacksDuringSetUpFollowTheDescription()
{
    DoubleWorker worker;
    QVERIFY(worker.sandbox.isValid());
    const LokDoubleGate gate = worker.sandbox.gate();
    const auto release = qScopeGuard([&gate] { gate.releaseAll(); });
    // The kit calls back when the document's callback is registered, and the hold comes one call
    // later, at getDocumentType. The callback is thus made while the worker cannot yet describe
    // the document.
    QVERIFY(worker.start(LokDoubleScript()
                                 .setGate(gate.directory())
                                 .holdDocumentType()
                                 .addCallback(LokDoubleScript::AfterRegistration,
                                              LOK_CALLBACK_INVALIDATE_TILES, "EMPTY")));
    // The log shows that the callback was made, before anything is released. Without this wait the
    // load might finish first, and the order would be right by chance.
    QVERIFY(worker.sandbox.log().waitFor(
            QRegularExpression(QStringLiteral("^callback document %1 EMPTY$")
                                       .arg(int(LOK_CALLBACK_INVALIDATE_TILES))),
            Timeout));
    // Time for the main thread to take the callback in.
    QTest::qWait(300);
    QVERIFY(gate.releaseAll());
    QVERIFY(worker.waitForLoad());
    QVERIFY(worker.client.waitForMessages(LoEvent::CallbakEvent, 1, Timeout));

    // Only the three types that matter are kept, so progress or log messages do not disturb the
    // comparison. If the callback were passed on as soon as it arrived, CallbakEvent would come
    // first.
    QStringList order;
    for (const LoEvent::Message &message : worker.client.log()) {
        const LoEvent::CommandType type = message.header.commandType;
        if (type == LoEvent::DocumentType || type == LoEvent::LoadStatus
            || type == LoEvent::CallbakEvent)
            order << LoEvent::typeName(type);
    }
    QCOMPARE(order,
             (QStringList {QStringLiteral("DocumentType"), QStringLiteral("LoadStatus"),
                           QStringLiteral("CallbakEvent")}));
}

void TestKelpieDouble::lateClientGetsQueueInOrder()
{
    DoubleWorker worker;
    QVERIFY(worker.prepare(LokDoubleScript()
                                   .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "50")
                                   .setPageRectangles("0, 0, 20, 30")));
    // The process number keeps runs at the same time on one machine from using the same socket.
    const QString name = QStringLiteral("kelpie-late-%1").arg(QCoreApplication::applicationPid());
    QProcess process;
    process.setProcessEnvironment(worker.sandbox.environment());
    // The worker is started on its own, with document and socket name, so that it can load with no
    // client connected at all.
    process.start(Worker, {worker.document, name});
    QVERIFY(process.waitForStarted());
    // Wait for the whole load to be over before anyone connects.
    QVERIFY(worker.sandbox.log().waitFor(
            QRegularExpression(QStringLiteral("^getPartPageRectangles$")), Timeout));
    QVERIFY(worker.sandbox.log().waitFor(
            QRegularExpression(QRegularExpression::escape(OfficeUnregistered)), Timeout));
    // The log shows the last kit call, but the worker still has to put the messages that result
    // from it into its queue.
    QTest::qWait(300);

    QVERIFY(worker.client.connectToWorker(name, Timeout));
    // Here the line that described() normally leaves out is the point: it marks the moment of the
    // connection, and the client has everything once it is in.
    const QString socketCreated = describedDebug(QStringLiteral("Socket created"));
    QVERIFY(worker.client.waitFor(
            [&] { return described(worker.client.log(), true).contains(socketCreated); }, Timeout));
    // "Socket created" stands last, although the client connected before it read anything: what
    // was queued during the load is delivered first and in the order in which it arose.
    QCOMPARE(described(worker.client.log(), true),
             (QStringList {QStringLiteral("OfficeReady true"),
                           describedDebug(QStringLiteral("Load documend ") + worker.document),
                           QStringLiteral("LoadProgress 50"), QStringLiteral("DocumentType 0"),
                           QStringLiteral("PageRectangles (QRect(0,0 20x30))"),
                           QStringLiteral("LoadStatus true"), socketCreated}));

    worker.client.close();
    // The client did not start this process, so the test watches the QProcess to see that closing
    // the connection ends it.
    QVERIFY(process.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestKelpieDouble::clientCloseEndsWorker_data()
{
    // The worker must end in the same way whatever became of the load: with a document, with an
    // error from the kit, or without the kit having been asked.
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("missingFile");
    QTest::newRow("document loaded") << LokDoubleScript().text() << false;
    QTest::newRow("load failed") << LokDoubleScript().setLoadFails("").text() << false;
    QTest::newRow("no such file") << LokDoubleScript().text() << true;
}

void TestKelpieDouble::clientCloseEndsWorker()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, missingFile);

    DoubleWorker worker;
    QVERIFY(worker.prepare(LokDoubleScript().addLine(script)));
    // The script was already written by prepare(), which is needed for the path of the missing
    // file. An empty argument makes start() use the document itself.
    QVERIFY(worker.start(LokDoubleScript().addLine(script),
                         missingFile ? worker.document + QStringLiteral(".missing") : QString()));
    QVERIFY(worker.waitForLoad());
    if (missingFile) {
        // Code 2 comes from the worker: the kit has no documentLoad in its log, so the missing
        // file was noticed before the kit was called.
        QCOMPARE(LoEvent::decode<int>(worker.client.message(LoEvent::Error)), 2);
        QVERIFY(!worker.sandbox.log().lines().join('\n').contains(QLatin1String("documentLoad")));
    }
    // "Socket created" can arrive later than the end of the load. Waiting for it makes sure that
    // the worker has taken the connection before it is closed.
    QVERIFY(worker.client.waitFor([&] {
        return described(worker.client.log(), true)
                .contains(describedDebug(QStringLiteral("Socket created")));
    }));

    const QString socketFile = QDir::tempPath() + QLatin1Char('/') + worker.client.socketName();
    // Checked while the worker runs, so that the absence of the file at the end means it was
    // removed and not that the path was wrong.
    QVERIFY(QFileInfo::exists(socketFile));

    worker.client.close();
    QVERIFY(worker.client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(worker.client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.client.exitCode(), 0);
    // Every client names its own socket, so one left behind would stay for good.
    QVERIFY(!QFileInfo::exists(socketFile));
}

// A worker that ends abruptly leaves its socket file behind, and a new server cannot listen on a
// name that is taken. The worker has to clear such a leftover itself, or the client would find
// nobody there.
void TestKelpieDouble::staleSocketIsReplaced()
{
    const QString name = QStringLiteral("kelpie-stale-%1").arg(QCoreApplication::applicationPid());
    // Kept in the encoding of the file system, because stat() below takes bytes; the helper gets
    // it decoded again.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    QVERIFY(makeStaleSocket(QFile::decodeName(path)));

    DoubleWorker worker;
    QVERIFY(worker.prepare(LokDoubleScript()));
    QProcess process;
    process.setProcessEnvironment(worker.sandbox.environment());
    process.start(Worker, {worker.document, name});
    QVERIFY(process.waitForStarted());
    QVERIFY(worker.client.connectToWorker(name, Timeout));
    // The connection alone is not enough: a loaded document shows that the new worker serves this
    // socket.
    QVERIFY(worker.client.waitForMessages(LoEvent::LoadStatus, 1, Timeout));
    QCOMPARE(described(worker.client.log()).first(), QStringLiteral("OfficeReady true"));

    // Only the user's own processes may connect.
    struct stat info
    { };
    // Read while the worker is listening, so these are the permissions of the new socket and not
    // of the leftover.
    QCOMPARE(::stat(path.constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // Masks out everything but the bits of the group and of others. All six have to be clear; what
    // the owner may do is not looked at.
    QCOMPARE(info.st_mode & (S_IRWXG | S_IRWXO), mode_t(0));

    worker.client.close();
    QVERIFY(process.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(process.exitCode(), 0);
}

void TestKelpieDouble::spareMakesItsFirstDocumentUnasked()
{
    DoubleWorker worker;
    QVERIFY(worker.prepare(LokDoubleScript()));
    worker.client.setProcessEnvironment(worker.sandbox.environment());
    // A spare gets no document on its command line, only the name of its socket; the document
    // follows later through loadDocument().
    QVERIFY2(worker.client.startSpare(Worker, Timeout), qPrintable(worker.client.errorString()));
    // The first document destroyed belongs to the spare itself, since the client has not asked for
    // one yet.
    QVERIFY(worker.sandbox.log().waitFor(QRegularExpression(QStringLiteral("^destroy document"))));
    // Waits for the Debug message that comes with the connection, so that the next check does not
    // look at a log that has yet to fill. described() leaves that message out.
    QVERIFY(worker.client.waitForMessages(LoEvent::Debug));
    // Made and dropped without a word to the client.
    QCOMPARE(described(worker.client.log()), QStringList {QStringLiteral("OfficeReady true")});

    worker.client.loadDocument(worker.document);
    QVERIFY(worker.waitForLoad());
    const QStringList calls = worker.kitCalls();
    // indexOf() with an expression wants the entire line to match, hence the .* at the end of the
    // patterns. A line that is not found gives -1.
    const int blank = calls.indexOf(
            QRegularExpression(QStringLiteral("^documentLoad.*private:factory/swriter.*")));
    const int dropped = calls.indexOf(QStringLiteral("destroy document"));
    // Then a small packaged document beside the worker, opened, painted and dropped as well.
    const int warmUp = calls.indexOf(
            QRegularExpression(QStringLiteral("^documentLoad.*/share/kelpie/warm-up\\.odt.*")));
    // Searched from the warm-up's load onwards, so that a paint before it would not be taken for
    // this one.
    const int painted = calls.indexOf(QRegularExpression(QStringLiteral("^paintTile.*")), warmUp);
    // Starts behind the first "destroy document"; the same search from the beginning would find
    // the blank document again.
    const int warmUpDropped = calls.indexOf(QStringLiteral("destroy document"), dropped + 1);
    const int asked = calls.indexOf(QRegularExpression(QStringLiteral("^documentLoad.*doc\\.odt.*")));
    // One chain checks both presence and order: blank has to be found, and any later step that is
    // missing is -1 and so cannot be greater than the one before it. On failure the whole call log
    // is shown.
    QVERIFY2(blank >= 0 && blank < dropped && dropped < warmUp && warmUp < painted
                     && painted < warmUpDropped && warmUpDropped < asked,
             qPrintable(calls.join('\n')));
    // Three documents were loaded, but the client hears only of the one it asked for.
    QCOMPARE(worker.client.count(LoEvent::LoadStatus), 1);
}

QTEST_GUILESS_MAIN(TestKelpieDouble)
#include "tst_kelpie_double.moc"
