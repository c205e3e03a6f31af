// The client link of a worker running the installed office: how incoming bytes are cut into
// messages, a second client that takes the link over, and a client that comes late to a
// worker whose socket name was left behind.

#include "kelpieclient.h"
#include "kitsequence.h"
#include "rawframe.h"
#include "timefactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString TextDocument = QStringLiteral(FIXTURES_DIR "/text.odt");
constexpr int LoadTimeout = 90000;

// A query the worker answers with exactly one CallbackTextSelection, so every dispatch of it
// is counted by the answers.
QByteArray query()
{
    return LoEvent::encode(
            LoEvent::Message(LoEvent::GetTextSelection, QStringLiteral("text/plain;charset=utf-8")));
}

QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    for (char byte : bytes)
        chunks << QByteArray(1, byte);
    return chunks;
}

} // namespace

class TestKelpieKitLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framing_data();
    void framing();
    void closingEndsWorker();
    void secondClientReplacesFirst_data();
    void secondClientReplacesFirst();
    void lateClientOnStaleSocket();

private:
    bool startSharedWorker();

    std::unique_ptr<KelpieClient> m_client;
};

// One worker serves every framing case; the office takes seconds to start.
bool TestKelpieKitLink::startSharedWorker()
{
    if (m_client)
        return m_client->isConnected();
    m_client.reset(new KelpieClient);
    m_client->setForwardStandardError(false);
    if (!m_client->start(Worker, TextDocument, LoadTimeout)
        || !m_client->waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout)) {
        qWarning() << "worker did not load" << TextDocument << m_client->errorString();
        return false;
    }
    // The answer path works before the framing is put to the test.
    m_client->sendBytes(query());
    return m_client->waitForMessages(LoEvent::CallbackTextSelection, 1);
}

void TestKelpieKitLink::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    // The number of answers once each chunk is in.
    QTest::addColumn<QList<int>>("answers");

    const QByteArray q = query();
    QList<int> lastByteOnly;
    for (int i = 1; i < q.size(); ++i)
        lastByteOnly << 0;
    lastByteOnly << 1;

    QTest::newRow("one byte per read") << bytewise(q) << lastByteOnly;
    QTest::newRow("header, then payload")
            << QList<QByteArray> {q.left(11), q.mid(11)} << QList<int> {0, 1};
    QTest::newRow("two and a half messages")
            << QList<QByteArray> {q + q + q.left(5), q.mid(5)} << QList<int> {2, 3};
    QTest::newRow("half a payload, then the rest and a whole one")
            << QList<QByteArray> {q.left(20), q.mid(20) + q} << QList<int> {0, 2};
    QTest::newRow("wrong signature")
            << QList<QByteArray> {q.left(0) + QByteArrayLiteral("Xyzzy!") + q.mid(6)}
            << QList<int> {1};
    // Worker-to-client types, the empty type and types beyond the table are read and ignored.
    QTest::newRow("unknown types") << QList<QByteArray> {
            rawFrame(0, 3, "abc") + rawFrame(LoEvent::DocumentType, 4, QByteArray::fromHex("00000001"))
            + rawFrame(LoEvent::SaveAsStatus, 0) + rawFrame(120, 2, "xy") + rawFrame(200, 1, "z")
            + q} << QList<int> {1};
    // A negative size stands for no payload: the header alone is a message (an empty query
    // here) and what follows is read as usual.
    QTest::newRow("negative size, small")
            << QList<QByteArray> {rawFrame(LoEvent::GetTextSelection, -5) + q} << QList<int> {2};
    QTest::newRow("negative size, large")
            << QList<QByteArray> {rawFrame(LoEvent::GetTextSelection, -1000) + q, q}
            << QList<int> {2, 3};
    QTest::newRow("negative size, lowest")
            << QList<QByteArray> {rawFrame(LoEvent::UnknownCommand, std::numeric_limits<qint32>::min())
                                  + q}
            << QList<int> {1};
}

void TestKelpieKitLink::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, answers);
    QCOMPARE(chunks.size(), answers.size());

    QVERIFY(startSharedWorker());
    KelpieClient &client = *m_client;
    client.clearLog();
    const auto answered = [&client] { return client.count(LoEvent::CallbackTextSelection); };

    for (int i = 0; i < chunks.size(); ++i) {
        client.sendBytes(chunks.at(i));
        if (i == 0 || answers.at(i) != answers.at(i - 1)) {
            QTRY_COMPARE(answered(), answers.at(i));
        } else {
            // Give a dispatch that should not happen the time to show; one takes milliseconds.
            QTest::qWait(20);
            QCOMPARE(answered(), answers.at(i));
        }
    }
    QTest::qWait(300);
    QCOMPARE(answered(), answers.last());
    // Nothing but answers and the office's own reports came back.
    for (const LoEvent::Message &message : client.log()) {
        QVERIFY2(message.header.commandType == LoEvent::CallbackTextSelection
                         || message.header.commandType == LoEvent::CallbakEvent,
                 qPrintable(LoEvent::describe(message)));
    }
}

void TestKelpieKitLink::closingEndsWorker()
{
    QVERIFY(startSharedWorker());
    m_client->close();
    QVERIFY(m_client->waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
}

void TestKelpieKitLink::secondClientReplacesFirst_data()
{
    QTest::addColumn<bool>("firstCloses");
    QTest::newRow("the replaced client closes") << true;
    QTest::newRow("the new client closes") << false;
}

void TestKelpieKitLink::secondClientReplacesFirst()
{
    QFETCH(bool, firstCloses);
    KelpieClient first;
    first.setForwardStandardError(false);
    QVERIFY2(first.start(Worker, TextDocument, LoadTimeout), qPrintable(first.errorString()));
    QVERIFY(first.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));

    KelpieClient second;
    QVERIFY2(second.connectToWorker(first.socketName()), qPrintable(second.errorString()));
    QVERIFY(second.waitFor([&second] {
        return debugTexts(second.log()).contains(QStringLiteral("Socket created"));
    }));
    first.clearLog();

    // The worker reads and answers the new client only: the old one's query goes unread, and
    // the new one's second answer comes after anything the old one's could have caused.
    first.sendBytes(query());
    second.sendBytes(query());
    QVERIFY(second.waitForMessages(LoEvent::CallbackTextSelection, 1));
    second.sendBytes(query());
    QVERIFY(second.waitForMessages(LoEvent::CallbackTextSelection, 2));
    QVERIFY(!second.waitForMessages(LoEvent::CallbackTextSelection, 3, 500));
    QCOMPARE(first.log().size(), 0);
    QVERIFY(first.isConnected());

    (firstCloses ? first : second).close();
    QVERIFY(first.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
}

void TestKelpieKitLink::lateClientOnStaleSocket()
{
    const QString name = QStringLiteral("kelpie-late-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(makeStaleSocket(QDir::tempPath() + QLatin1Char('/') + name));

    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(Worker, {TextDocument, name});
    QVERIFY(worker.waitForStarted());
    // Let the worker queue what it has to say; where the load is by then does not matter.
    QTest::qWait(3000);
    QCOMPARE(worker.state(), QProcess::Running);

    KelpieClient client;
    QVERIFY2(client.connectToWorker(name, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout));
    // When the load ended before we came, the line follows the whole queue, LoadStatus included.
    QVERIFY(client.waitFor(
            [&client] {
                return debugTexts(client.log()).contains(QStringLiteral("Socket created"));
            },
            LoadTimeout));

    // Everything queued before the client came, in order, then "Socket created", then the rest:
    // taken out again, the line leaves the usual load sequence.
    const QStringList debug = debugTexts(client.log());
    QVERIFY(debug.contains(QStringLiteral("Socket created")));
    int socketCreated = -1;
    for (int i = 0; i < client.log().size() && socketCreated < 0; ++i) {
        const LoEvent::Message &message = client.log().at(i);
        if (message.header.commandType == LoEvent::Debug
            && LoEvent::decode<QString>(message) == QLatin1String("Socket created"))
            socketCreated = i;
    }
    QVERIFY(socketCreated >= 2);
    QCOMPARE(kitSequence(client.log()),
             (QStringList {QStringLiteral("OfficeReady true"),
                           describedDebug(QStringLiteral("Load documend ") + TextDocument),
                           QStringLiteral("DocumentType 0"),
                           QStringLiteral("PageRectangles %1").arg(fixtureTextPages()),
                           QStringLiteral("LoadStatus true")}));
    QCOMPARE(LoEvent::describe(client.log().at(0)), QStringLiteral("OfficeReady true"));

    client.close();
    QVERIFY(worker.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(worker.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestKelpieKitLink)
#include "tst_kelpie_kitlink.moc"
