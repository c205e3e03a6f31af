#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The install folders the programs fix themselves, one per build.
const QString ownFolder = QStringLiteral("io.mirelle." PROGRAM);
const QString otherFolder = QStringLiteral("io.mirelle." OTHER_PROGRAM);

bool launcherWorks()
{
    return QProcess::execute(QStringLiteral(WITH_USR_SHARE),
                             {QStringLiteral("--"), QStringLiteral("true")})
            == 0;
}
} // namespace

/*
    The converter made without arguments opens the kit in its own build's install folder under
    /usr/share, and nowhere else. The folders are laid over /usr/share for one run of a small
    program that makes such a converter: one holding a link to the system's office, as the
    install makes it, the other empty. The program ends as the applications do.
*/
class ConverterDefaultKitTest : public QObject
{
    Q_OBJECT

private slots:
    void opensTheBuildsOwnFolder_data()
    {
        QTest::addColumn<QString>("withKit");
        QTest::addColumn<QString>("empty");
        QTest::addColumn<bool>("converts");

        QTest::newRow("own folder") << ownFolder << otherFolder << true;
        QTest::newRow("only the other build's folder") << otherFolder << ownFolder << false;
    }

    void opensTheBuildsOwnFolder()
    {
        QFETCH(QString, withKit);
        QFETCH(QString, empty);
        QFETCH(bool, converts);
        if (!launcherWorks())
            QSKIP("no private mount namespace here for a view of /usr/share");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString kit = dir.filePath(QStringLiteral("kit"));
        const QString none = dir.filePath(QStringLiteral("none"));
        QVERIFY(QDir().mkpath(kit + QStringLiteral("/lib")) && QDir().mkpath(none));
        QVERIFY(QFile::link(QStringLiteral("/usr/lib/libreoffice"),
                            kit + QStringLiteral("/lib/libreoffice")));
        const QString source = dir.filePath(QStringLiteral("note.txt"));
        const QString target = dir.filePath(QStringLiteral("note.pdf"));
        QFile text(source);
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("Kingfisher\n") > 0);
        text.close();

        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(WITH_USR_SHARE),
                  {withKit + QLatin1Char('=') + kit, empty + QLatin1Char('=') + none,
                   QStringLiteral("--"), QStringLiteral(DEFAULT_KIT_PROGRAM), source, target});
        QVERIFY(run.waitForFinished(120000));
        const QByteArray log = run.readAll();
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(log.contains(converts ? "STARTED yes" : "STARTED no"), log.constData());
        QVERIFY2(run.exitCode() == (converts ? 0 : 1), log.constData());
        // The kit's threads run to the end: once it started, the statics they use stay.
        QCOMPARE(log.contains("STATICS DESTROYED"), !converts);

        QFile written(target);
        QCOMPARE(written.open(QIODevice::ReadOnly) && written.read(5) == "%PDF-", converts);
    }
};

QTEST_GUILESS_MAIN(ConverterDefaultKitTest)
#include "tst_converter_defaultkit.moc"
