// Documents that open only with a password, on the installed office: the worker asks its client,
// gives the office the answer, asks again after a wrong one and fails with PasswordProtected
// when the client gives none; and the password shows up in nothing the worker says or prints.

#include "inkpixels.h"
#include "kelpieclient.h"
#include "kitsequence.h"
#include "timefactor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Worker = QStringLiteral(KELPIE_PROGRAM);
const QString Fixtures = QStringLiteral(FIXTURES_DIR);
const int LoadTimeout = TimeFactor::scaled(90000);
// Stands for the answers in the table: the fixture's password, and no password.
const QString Right = QStringLiteral("<right>");
const QString Cancel = QStringLiteral("<cancel>");

QString fixturePassword()
{
    QFile known(Fixtures + QStringLiteral("/protected.txt"));
    return known.open(QIODevice::ReadOnly) ? QString::fromUtf8(known.readAll()).trimmed()
                                           : QString();
}

} // namespace

class TestKelpieKitPassword : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void answers_data();
    void answers();
    void clientThatNeverAnswers();
    void clientThatDoesNotAnswerIsNotAsked();

private:
    // The worker behind a shell that keeps its standard output and error in a file.
    QString recordingWorker(const QString &name);
    QString copy(const QString &document);

    QTemporaryDir m_dir;
    QString m_password;
};

void TestKelpieKitPassword::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_password = fixturePassword();
    QVERIFY2(!m_password.isEmpty(), qPrintable(Fixtures));
}

QString TestKelpieKitPassword::recordingWorker(const QString &name)
{
    const QString script = m_dir.filePath(name + QStringLiteral(".sh"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("#!/bin/sh\nexec '%1' \"$@\" >>'%2' 2>&1\n")
                       .arg(Worker, m_dir.filePath(name + QStringLiteral(".out")))
                       .toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QString TestKelpieKitPassword::copy(const QString &document)
{
    // A copy of each run's own: the office's lock file of an earlier run would open it
    // read-only without asking.
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("%1-%2").arg(++count).arg(document));
    return QFile::copy(Fixtures + QLatin1Char('/') + document, path) ? path : QString();
}

void TestKelpieKitPassword::answers_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("opens");

    const QString wrong = QStringLiteral("not-the-password");
    for (const char *document : {"protected.odt", "protected.docx"}) {
        const QString name = QString::fromLatin1(document);
        QTest::addRow("%s, right", document) << name << QStringList {Right} << true;
        QTest::addRow("%s, wrong then right", document)
                << name << QStringList {wrong, Right} << true;
        QTest::addRow("%s, none", document) << name << QStringList {Cancel} << false;
        QTest::addRow("%s, wrong then none", document)
                << name << QStringList {wrong, Cancel} << false;
    }
}

void TestKelpieKitPassword::answers()
{
    QFETCH(QString, document);
    QFETCH(QStringList, answers);
    QFETCH(bool, opens);

    const QString path = copy(document);
    QVERIFY(!path.isEmpty());
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString program = recordingWorker(tag);
    QVERIFY(!program.isEmpty());

    KelpieClient client;
    QProcessEnvironment environment = client.processEnvironment();
    // Every log line the worker has, forwarded and printed.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=true"));
    client.setProcessEnvironment(environment);
    QVector<int> kinds;
    connect(&client, &KelpieLink::passwordRequested, &client, [&](int kind) {
        kinds << kind;
        const QString answer = answers.value(kinds.size() - 1, Cancel);
        if (answer == Cancel)
            client.cancelPassword();
        else
            client.sendPassword(answer == Right ? m_password : answer);
    });
    QVERIFY2(client.start(program, path, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitFor(
            [&] { return client.count(LoEvent::LoadStatus) + client.count(LoEvent::Error) > 0; },
            LoadTimeout));

    // The office asks once for each answer: a wrong password is refused and asked for again.
    QCOMPARE(kinds, QVector<int>(answers.size(), LoEvent::PasswordToOpen));
    if (opens) {
        QCOMPARE(client.count(LoEvent::Error), 0);
        QCOMPARE(LoEvent::decode<bool>(client.message(LoEvent::LoadStatus)), true);
        const QImage top = client.attachTile(client.renderTile(
                KelpieLink::renderRequest(0, QRect(0, 0, 6000, 3000), QSize(400, 200))));
        QVERIFY(!top.isNull());
        QVERIFY2(inkPixels(top) > 50, "the document's text is painted");
    } else {
        QCOMPARE(client.count(LoEvent::LoadStatus), 0);
        QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::Error)), 8);
    }
    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(client.exitCode(), 0);

    // Neither the right nor a wrong password is in the log lines or on the worker's output
    // (the office's own, the worker sends its lines to the client).
    QFile output(m_dir.filePath(tag + QStringLiteral(".out")));
    QVERIFY(output.open(QIODevice::ReadOnly));
    const QByteArray printed = output.readAll();
    QStringList said = debugTexts(client.log());
    for (const LoEvent::Message &message : client.log())
        said << LoEvent::describe(message);
    const QString everything = said.join('\n');
    QVERIFY2(everything.contains(QStringLiteral("LOK_CALLBACK_DOCUMENT_PASSWORD")),
             qPrintable(everything));
    for (QString secret : answers << m_password) {
        if (secret == Right || secret == Cancel)
            continue;
        QVERIFY2(!printed.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY2(!everything.contains(secret), qPrintable(secret));
    }
}

// A client that does not speak the password messages leaves the load waiting; its going still
// ends the worker as ever.
void TestKelpieKitPassword::clientThatNeverAnswers()
{
    const QString path = copy(QStringLiteral("protected.odt"));
    QVERIFY(!path.isEmpty());
    KelpieClient client;
    client.setForwardStandardError(false);
    QVERIFY2(client.start(Worker, path, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::PasswordRequest, 1, LoadTimeout));
    QTest::qWait(500);
    QCOMPARE(client.count(LoEvent::Error) + client.count(LoEvent::LoadStatus), 0);
    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

// A worker started without the client's word that it answers (a client of the older messages)
// is not asked: the load ends in PasswordProtected, as before there were questions.
void TestKelpieKitPassword::clientThatDoesNotAnswerIsNotAsked()
{
    const QString path = copy(QStringLiteral("protected.odt"));
    QVERIFY(!path.isEmpty());
    KelpieClient client;
    QProcessEnvironment environment = client.processEnvironment();
    environment.insert(QStringLiteral("KELPIE_PASSWORD_QUESTIONS"), QStringLiteral("0"));
    client.setProcessEnvironment(environment);
    QVERIFY2(client.start(Worker, path, LoadTimeout), qPrintable(client.errorString()));
    QVERIFY(client.waitForMessages(LoEvent::Error, 1, LoadTimeout));
    QCOMPARE(LoEvent::decode<int>(client.message(LoEvent::Error)), 8);
    QCOMPARE(client.count(LoEvent::PasswordRequest), 0);
    QCOMPARE(client.count(LoEvent::LoadStatus), 0);
    client.close();
    QVERIFY(client.waitForFinished(TimeFactor::workerExit()));
    QCOMPARE(client.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestKelpieKitPassword)
#include "tst_kelpie_kitpassword.moc"
