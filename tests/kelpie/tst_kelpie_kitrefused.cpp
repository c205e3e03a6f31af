// UNO commands that would close the document, its window or frame, or the office, sent to the
// worker on the real office kit: refused with a Debug line, and the worker goes on answering
// queries and tiles and ends as usual when its client goes.

#include "kelpieclient.h"
#include "sysvsegments.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);

constexpr int LoadTimeout = 90000;

const QList<QByteArray> ClosingCommands {
        ".uno:Quit",      ".uno:ExitApp",  ".uno:Exit",       ".uno:Logout",   ".uno:CloseDoc",
        ".uno:CloseDocs", ".uno:CloseWin", ".uno:CloseFrame", ".uno:SafeMode",
};

} // namespace

class TestKelpieKitRefused : public QObject
{
    Q_OBJECT

private:
    // The worker on a copy of \a fixture, started on first use and kept for every later row;
    // one that has ended is started again, so that each row shows its own command's effect.
    KelpieClient *worker(const QString &fixture);

    QTemporaryDir m_documents;
    QMap<QString, std::shared_ptr<KelpieClient>> m_workers;

private Q_SLOTS:
    void refused_data();
    void refused();
    void workersEndAsUsual();
};

KelpieClient *TestKelpieKitRefused::worker(const QString &fixture)
{
    const std::shared_ptr<KelpieClient> running = m_workers.value(fixture);
    if (running && running->isConnected() && running->processState() == QProcess::Running)
        return running.get();
    auto client = std::make_shared<KelpieClient>();
    const QString path = m_documents.filePath(fixture);
    // A copy of its own each time: a worker that died leaves the office's lock on its file.
    QFile::remove(path);
    if (!QFile::copy(Fixtures + QLatin1Char('/') + fixture, path) || !client->start(Worker, path)
        || !client->waitForMessages(LoEvent::LoadStatus, 1, LoadTimeout)) {
        qWarning() << "no worker on" << fixture << client->errorString();
        return nullptr;
    }
    m_workers.insert(fixture, client);
    return client.get();
}

void TestKelpieKitRefused::refused_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("asQuery");

    for (const char *fixture : {"text.odt", "sheets.ods", "slides.odp"}) {
        for (const QByteArray &command : ClosingCommands) {
            QTest::addRow("%s, %s", fixture, command.constData())
                    << QString::fromLatin1(fixture) << command << false;
            QTest::addRow("%s, values of %s", fixture, command.constData())
                    << QString::fromLatin1(fixture) << command << true;
        }
    }
}

void TestKelpieKitRefused::refused()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, command);
    QFETCH(bool, asQuery);

    KelpieClient *client = worker(fixture);
    QVERIFY(client);
    QCOMPARE(client->processState(), QProcess::Running);
    client->clearLog();

    if (asQuery)
        client->getUnoCommandValues(command);
    else
        client->postUnoCommand(command);
    client->getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
    QVERIFY(client->waitForMessages(LoEvent::CallbackTextSelection, 1, 30000));
    if (asQuery) {
        // The query is answered first, as by a kit that knows nothing of the command.
        QCOMPARE(client->count(LoEvent::CallbakUnoCommand), 1);
        const LoEvent::PayloadUnoEvent reply = LoEvent::decode<LoEvent::PayloadUnoEvent>(
                client->message(LoEvent::CallbakUnoCommand));
        QCOMPARE(reply.command, command);
        QVERIFY(reply.arguments.isNull());
    }

    const LoEvent::PayloadNewTile tile = client->renderTile(
            KelpieClient::renderRequest(0, QRect(0, 0, 1920, 1920), QSize(128, 128)));
    QVERIFY(!tile.sharedMemKey.isEmpty());
    QCOMPARE(client->attachTile(tile).size(), QSize(128, 128));

    QStringList debug;
    for (const LoEvent::Message &message : client->messages(LoEvent::Debug))
        debug << LoEvent::decode<QString>(message);
    const QString line = QStringLiteral("Refused UNO command \"%1\"")
                                 .arg(QString::fromLatin1(command));
    QVERIFY2(debug.contains(line), qPrintable(debug.join(QLatin1Char('\n'))));
    QCOMPARE(client->processState(), QProcess::Running);
}

void TestKelpieKitRefused::workersEndAsUsual()
{
    QCOMPARE(m_workers.size(), 3);
    for (const std::shared_ptr<KelpieClient> &client : qAsConst(m_workers)) {
        const qint64 pid = client->process()->processId();
        client->close();
        QVERIFY(client->waitForFinished(30000));
        QCOMPARE(client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(client->exitCode(), 0);
        QCOMPARE(SysVSegments::createdBy(pid).size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestKelpieKitRefused)
#include "tst_kelpie_kitrefused.moc"
