// Writes the seed corpora of the fuzz targets from real traffic:
//   corpus/worker   what the reference client sends, caught by a local server standing in for
//                   the worker;
//   corpus/client   what a worker built against the stand-in kit sends to the reference
//                   client in whole sessions (text document, spreadsheet, failed load);
//   corpus/loevent  the payloads of both directions, each behind the byte that picks its
//                   reader in fuzz_loevent.cpp.
// Usage: fuzz_seedwriter <fuzz folder>, with a TMPDIR and HOME of its own (the worker's
// shared-memory keys are machine wide).

#include "framereader.h"
#include "kelpieclient.h"
#include "lokdoublecontrol.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QSet>

#include <cstdio>
#include <functional>

namespace {

// The encoded frames follow one another with no separator, in the order of the list, so the result
// is a byte stream like the one a socket would deliver. An empty list gives an empty array.
QByteArray encodeAll(const QVector<LoEvent::Message> &messages)
{
    QByteArray bytes;
    for (const LoEvent::Message &message : messages)
        bytes += LoEvent::encode(message);
    return bytes;
}

// The reader fuzz_loevent picks for a payload of each message type; keep in step with its
// table of readers.
int readerFor(LoEvent::CommandType type)
{
    using namespace LoEvent;
    // The numbers are positions in a table kept in another source, and the compiler cannot check
    // that the two agree. Types grouped under one number have their payloads read by the same
    // reader, so a new message type needs a case here before writeMessages() makes a payload seed
    // for it.
    switch (type) {
    case OfficeReady:
    case LoadStatus:
    case ProcessingStatus:
        return 16;
    case LoadProgress:
    case DocumentType:
    case PageCount:
    case Error:
    case SetPart:
    case PasswordRequest:
        return 17;
    case PageRectangles:
        return 15;
    case PageSize:
        return 3;
    case PageName:
        return 4;
    case NewPage:
        return 5;
    case NewTile:
        return 6;
    case Debug:
    case CallbackTextSelection:
    case RemoveSharedMem:
    case GetTextSelection:
    case LoadDocument:
    case PasswordReply:
        return 18;
    case CallbakEvent:
        return 11;
    case CallbakUnoCommand:
    case PostUnoCommand:
    case GetUnoCommandValues:
        return 12;
    case SaveAsStatus:
        return 14;
    case MakePage:
    case MakeTile:
    case StopRender:
        return 7;
    case PostKeyEvent:
        return 8;
    case PostMouseEvent:
        return 9;
    case PostSelectEvent:
        return 10;
    case SaveAs:
        return 13;
    case Paste:
        return 20;
    default:
        // A type without a reader still gets its header and message seeds; writeMessages() leaves
        // out only the payload one.
        return -1;
    }
}

// Writes the seed files and remembers what it wrote. One instance has to serve the whole run,
// because both the duplicate check and the count live in memory and take no notice of files
// already on disk.
class SeedWriter
{
public:
    explicit SeedWriter(const QString &fuzzDir)
        : m_dir(fuzzDir)
    { }

    // Returns true when the content is in the folder afterwards, which includes a duplicate that
    // gets no file of its own: the first name wins. A folder that cannot be made, a file that
    // cannot be opened or a short write gives false.
    bool write(const QString &target, const QString &name, const QByteArray &bytes)
    {
        const QString folder = m_dir.filePath(QStringLiteral("corpus/") + target);
        if (!QDir().mkpath(folder))
            return false;
        // One copy of each content per folder.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        // The set is kept per target, so the same bytes may still appear once in each folder.
        // Indexing the map creates an empty set the first time a target is seen.
        if (m_seen[target].contains(digest))
            return true;
        m_seen[target].insert(digest);
        QFile file(folder + QLatin1Char('/') + name);
        // WriteOnly truncates, so a second run replaces a seed of the same name instead of
        // appending to it.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        ++m_written;
        return true;
    }

    // Each message alone for the framing target, and its header, the whole message and its
    // payload behind the reader's byte for the protocol target.
    bool writeMessages(const QString &target, const QString &prefix,
                       const QVector<LoEvent::Message> &messages)
    {
        bool ok = true;
        // The counters start at zero on each call, so the limit below holds for one list of
        // messages, not for the whole run.
        QMap<QString, int> perType;
        for (const LoEvent::Message &message : messages) {
            const QString type = LoEvent::typeName(message.header.commandType);
            // A few of each type are shape enough; a session logs dozens of Debug lines.
            const int number = perType[type]++;
            // Numbers 0, 1 and 2 are written. With five messages of one type, the last two are
            // counted but skipped.
            if (number >= 3)
                continue;
            const QByteArray bytes = LoEvent::encode(message);
            // The &= operator does not short-circuit: after a failed write the remaining seeds are
            // still attempted, and the failure stays in the result.
            ok &= write(target, QStringLiteral("%1-%2-%3").arg(prefix, type).arg(number), bytes);
            // The loevent names carry type, prefix and number but not the target. Two calls with
            // the same prefix therefore keep separate files only as long as their message types
            // differ.
            const QString suffix = QStringLiteral("%1-%2-%3").arg(type, prefix).arg(number);
            const QString loevent = QStringLiteral("loevent");
            // The selector has to be a char. A string literal holding a zero byte would count as
            // empty text and prepend nothing.
            ok &= write(loevent, QStringLiteral("header-") + suffix,
                        char(0) + bytes.left(int(LoEvent::HeaderSize)));
            ok &= write(loevent, QStringLiteral("message-") + suffix, char(1) + bytes);
            const int reader = readerFor(message.header.commandType);
            if (reader >= 0)
                ok &= write(loevent, QStringLiteral("payload-") + suffix,
                            char(reader) + message.payload);
        }
        return ok;
    }

    int written() const { return m_written; }

private:
    QDir m_dir;
    QMap<QString, QSet<QByteArray>> m_seen;
    int m_written = 0;
};

// Runs the client's sending calls against a local server and returns the bytes it got.
QByteArray clientSends(const std::function<void(KelpieClient &)> &session)
{
    QLocalServer server;
    const QString name = QStringLiteral("fuzz-seedwriter-%1")
                                 .arg(QCoreApplication::applicationPid());
    // A socket file left behind by a killed process that had the same id would make listen() fail.
    QLocalServer::removeServer(name);
    if (!server.listen(name))
        return QByteArray();
    KelpieClient client;
    // Both ends live on this thread, so the order matters: the client connects to the listening
    // server first, then the server takes the connection.
    if (!client.connectToWorker(name, 5000) || !server.waitForNewConnection(5000))
        return QByteArray();
    // The socket is a child of the server and is deleted with it.
    QLocalSocket *worker = server.nextPendingConnection();
    // The session runs to its end before a byte is read here, and this side never replies, so it
    // may only send and must not wait for an answer.
    session(client);
    client.close();
    QByteArray bytes;
    // Data can still be buffered after the client has disconnected, so the loop goes on until both
    // the connection and the buffer are finished. A second without new data also ends it, and what
    // has arrived by then is returned.
    while (worker->state() == QLocalSocket::ConnectedState || worker->bytesAvailable() > 0) {
        if (worker->bytesAvailable() == 0 && !worker->waitForReadyRead(1000))
            break;
        bytes += worker->readAll();
    }
    return bytes;
}

void renderRequests(KelpieClient &client)
{
    // Low priority (canvas as large as the area), high priority, a page, a duplicate, a
    // withdrawal, a key given back and a clear.
    client.makeTile(0, QRect(0, 0, 256, 256), QSize(256, 256));
    client.makeTile(0, QRect(0, 0, 3840, 3840), QSize(256, 256), 1.5);
    client.makePage(KelpieClient::renderRequest(1, QRect(0, 0, 12240, 15840), QSize(128, 166), 0.25,
                                                LoEvent::Visible | LoEvent::Cached));
    // Same part, area, canvas and scale as the second tile above; only the flags are passed
    // differently. This is the duplicate, and the withdrawal after it names the same request.
    client.makeTile(0, QRect(0, 0, 3840, 3840), QSize(256, 256), 1.5, LoEvent::NoFlags);
    client.stopRender(
            KelpieClient::renderRequest(0, QRect(0, 0, 3840, 3840), QSize(256, 256), 1.5));
    client.removeSharedMem(QStringLiteral("LOK_1"));
    client.clearTasks();
}

void officeCommands(KelpieClient &client)
{
    client.postUnoCommand(".uno:Bold", "{}", true);
    client.postKeyEvent(0, 65, 0);
    LoEvent::PayloadMouseEvent mouse;
    mouse.type = LOK_MOUSEEVENT_MOUSEBUTTONDOWN;
    mouse.x = 1440;
    mouse.y = 720;
    mouse.count = 1;
    mouse.buttons = 1;
    mouse.pageIndex = 1;
    client.postMouseEvent(mouse);
    client.postSelectEvent(LOK_SETTEXTSELECTION_START, 100, 200);
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    client.setPart(1);
    client.saveAs(QStringLiteral("/nonexistent/fuzz-out.pdf"), QStringLiteral("pdf"));
    client.getUnoCommandValues(".uno:CharFontName");
}

// A whole session with a worker on the stand-in kit: everything it sent, in order.
QVector<LoEvent::Message> workerSession(const LokDoubleScript &script,
                                        const std::function<void(KelpieClient &)> &session)
{
    // Declared before the client, so the sandbox outlives it.
    LokDoubleSandbox sandbox;
    if (!sandbox.isValid() || !sandbox.writeScript(script))
        return {};
    const QString document = QFileInfo(sandbox.scriptPath()).absolutePath()
            + QStringLiteral("/document.odt");
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write("stand-in") < 0)
        return {};
    // Closing flushes the buffered bytes before the worker process is started on this path.
    file.close();

    KelpieClient client;
    // A process receives its environment when it starts, so this has to come before start().
    client.setProcessEnvironment(sandbox.environment());
    if (!client.start(QStringLiteral(KELPIE_DOUBLE_PROGRAM), document)) {
        std::fprintf(stderr, "seedwriter: %s\n", qPrintable(client.errorString()));
        return {};
    }
    // Either message ends the wait. The result is not checked: after 30 seconds without one, the
    // session runs all the same.
    client.waitFor(
            [&client] {
                return client.count(LoEvent::LoadStatus) > 0 || client.count(LoEvent::Error) > 0;
            },
            30000);
    session(client);
    // The condition is never true, so this is a fixed half second in which late answers can still
    // reach the log.
    client.waitFor([] { return false; }, 500);
    const QVector<LoEvent::Message> log = client.log();
    client.close();
    // Gives this worker time to end before the next session starts another, since the
    // shared-memory keys are machine wide.
    client.waitForFinished(5000);
    return log;
}

void textSession(KelpieClient &client)
{
    client.makeTile(0, QRect(0, 0, 3840, 3840), QSize(256, 256));
    client.waitForMessages(LoEvent::NewTile, 1, 5000);
    client.makeTile(0, QRect(0, 3840, 3840, 3840), QSize(64, 64), 1.0, LoEvent::NoFlags);
    // The canvas keeps the page's shape: 64 * 15840 / 12240 is 82.8, rounded to 83.
    client.makePage(KelpieClient::renderRequest(0, QRect(0, 0, 12240, 15840), QSize(64, 83)));
    client.postKeyEvent(0, 65, 0);
    client.postUnoCommand(".uno:Bold");
    client.getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    client.getUnoCommandValues(".uno:CharFontName");
    client.saveAs(QStringLiteral("/nonexistent/fuzz-out.pdf"), QStringLiteral("pdf"));
    client.waitForMessages(LoEvent::SaveAsStatus, 1, 5000);
    // The wait for the first tile may have timed out, and without a tile there is no key to decode
    // and give back.
    if (client.count(LoEvent::NewTile) > 0)
        client.removeSharedMem(
                LoEvent::decode<LoEvent::PayloadNewTile>(client.message(LoEvent::NewTile))
                        .sharedMemKey);
}

void spreadsheetSession(KelpieClient &client)
{
    client.setPart(1);
    // 3840 / 96 and 2560 / 64 are both 40, so the tile is scaled alike in both directions.
    client.makeTile(1, QRect(0, 0, 3840, 2560), QSize(96, 64));
    client.waitForMessages(LoEvent::NewTile, 1, 5000);
}

} // namespace

// Exits with 2 on wrong usage, 1 when a recording came back empty or a file could not be written,
// and 0 otherwise. A failure does not stop the steps after it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <fuzz folder>\n", argv[0]);
        return 2;
    }
    SeedWriter seeds(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    const QByteArray render = clientSends(renderRequests);
    const QByteArray commands = clientSends(officeCommands);
    ok &= !render.isEmpty() && !commands.isEmpty();
    ok &= seeds.write(QStringLiteral("worker"), QStringLiteral("render-requests"), render);
    ok &= seeds.write(QStringLiteral("worker"), QStringLiteral("office-commands"), commands);
    ok &= seeds.write(QStringLiteral("worker"), QStringLiteral("both"), render + commands);
    // The recorded bytes are cut back into messages and passed as one list, so the limit of three
    // per type spans both recordings.
    ok &= seeds.writeMessages(QStringLiteral("worker"), QStringLiteral("one"),
                              LoEvent::FrameReader::split(render)
                                      + LoEvent::FrameReader::split(commands));

    // The script and textSession() belong together: its key event, text selection and command
    // value calls are what the callback and the two answers set here respond to. Dropping one side
    // loses those messages from the seeds.
    const QVector<LoEvent::Message> text = workerSession(
            LokDoubleScript()
                    .addProgress(LOK_CALLBACK_STATUS_INDICATOR_SET_VALUE, "37")
                    .setPageRectangles("0, 0, 12240, 15840; 0, 16000, 12240, 15840")
                    .addCallback(LokDoubleScript::AfterRegistration, LOK_CALLBACK_INVALIDATE_TILES,
                                 "0, 0, 1000, 1000")
                    .addCallback(LokDoubleScript::OnKeyEvent, LOK_CALLBACK_TEXT_SELECTION, "")
                    .setTextSelection("Selected text")
                    .setCommandValues("{\"commandName\":\".uno:CharFontName\"}"),
            textSession);
    const QVector<LoEvent::Message> spreadsheet = workerSession(
            LokDoubleScript()
                    .setDocumentType(LOK_DOCTYPE_SPREADSHEET)
                    .addPart(QSize(3840, 2560), "Sheet1")
                    .addPart(QSize(7680, 5120), "Sheet2"),
            spreadsheetSession);
    // The session sends nothing, so the log holds only what the worker says by itself when loading
    // fails. It must not be empty either.
    const QVector<LoEvent::Message> failed = workerSession(LokDoubleScript().setLoadFails(""),
                                                           [](KelpieClient &) {});
    ok &= !text.isEmpty() && !spreadsheet.isEmpty() && !failed.isEmpty();
    ok &= seeds.write(QStringLiteral("client"), QStringLiteral("session-text"), encodeAll(text));
    ok &= seeds.write(QStringLiteral("client"), QStringLiteral("session-spreadsheet"),
                      encodeAll(spreadsheet));
    ok &= seeds.write(QStringLiteral("client"), QStringLiteral("session-failed-load"),
                      encodeAll(failed));
    // Joined in this order, the text session fills the three places of a type first; later
    // sessions add only what it left free.
    ok &= seeds.writeMessages(QStringLiteral("client"), QStringLiteral("one"),
                              text + spreadsheet + failed);

    // Every type byte once for the formatters.
    QByteArray types;
    // The seed is 33 bytes long: the reader's byte 19, then the values 0 to 31.
    for (int type = 0; type < 32; ++type)
        types += char(type);
    ok &= seeds.write(QStringLiteral("loevent"), QStringLiteral("type-names"), char(19) + types);

    std::printf("seedwriter: %d files written\n", seeds.written());
    return ok ? 0 : 1;
}
