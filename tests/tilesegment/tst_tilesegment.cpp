// The segments that carry tiles from the worker to its client, made, read, given back and
// refused, in one process and a temporary folder of the test's own.

#include "sysvsegments.h"
#include "tilesegment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

namespace {

using SysVSegments::systemKeyOf;

// The files of \a keyFile's folder whose names start with its own.
QStringList filesLike(const QString &keyFile)
{
    const QFileInfo info(keyFile);
    return info.dir().entryList({info.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestTileSegment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void workerKeys_data();
    void workerKeys();
    void createReadGiveBack();
    void givenBackWhileRead();
    void keyFileOfSomeoneElse();
    void foreignSegmentsUnderTheNextKeys();
    void removeByKeyFile();
    void viewOfNothing();
    void pixelLayout();

private:
    QTemporaryDir m_tmp;
};

void TestTileSegment::initTestCase()
{
    // Key files resolve in the temporary folder: ours only, so nothing here meets anyone.
    QVERIFY(m_tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
}

void TestTileSegment::workerKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<int>("number");

    QTest::newRow("first key") << QStringLiteral("LOK_46250000000001") << qint64(4625) << 1;
    QTest::newRow("largest number")
            << QStringLiteral("LOK_46252147483647") << qint64(4625) << 2147483647;
    QTest::newRow("pid 12, number 34") << QStringLiteral("LOK_120000000034") << qint64(12) << 34;
    QTest::newRow("pid 123, number 4") << QStringLiteral("LOK_1230000000004") << qint64(123) << 4;
    // Not drawn by that worker: 0.
    QTest::newRow("the plain form") << QStringLiteral("LOK_1") << qint64(4625) << 0;
    QTest::newRow("another process") << QStringLiteral("LOK_46260000000001") << qint64(4625) << 0;
    QTest::newRow("pid 1, read as pid 12") << QStringLiteral("LOK_120000000034") << qint64(1) << 0;
    QTest::newRow("a sign among the digits")
            << QStringLiteral("LOK_4625-000000001") << qint64(4625) << 0;
    QTest::newRow("number zero") << QStringLiteral("LOK_46250000000000") << qint64(4625) << 0;
    QTest::newRow("empty") << QString() << qint64(4625) << 0;
}

void TestTileSegment::workerKeys()
{
    QFETCH(QString, key);
    QFETCH(qint64, pid);
    QFETCH(int, number);

    QCOMPARE(TileSegment::workerKeyNumber(key, pid), number);
    if (number > 0)
        QCOMPARE(TileSegment::workerKey(pid, number), key);
}

void TestTileSegment::createReadGiveBack()
{
    const QString key = QStringLiteral("LOK_7");
    TileSegment::Report report;
    report.failure = TileSegment::SystemError;
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, 262144, &report);
    QVERIFY(segment);
    QCOMPARE(report.failure, TileSegment::NoFailure);
    QCOMPARE(segment->size(), 262144);
    segment->prefault();
    std::memset(segment->pixels(), 0x5a, 262144);
    const QString keyFile = TileSegment::keyFileOf(key);
    QVERIFY(QFile::exists(keyFile));
    QCOMPARE(segment->nativeKey(), keyFile);

    {
        const TileSegmentView view(key);
        QVERIFY2(view.data(), qPrintable(view.errorString()));
        QCOMPARE(view.size(), qint64(262144));
        QCOMPARE(view.data()[0], uchar(0x5a));
        QCOMPARE(view.data()[262143], uchar(0x5a));
    }
    // A reader's going leaves the segment to its maker.
    QVERIFY(TileSegmentView(key).data());

    const key_t systemKey = systemKeyOf(keyFile);
    segment.reset();
    QVERIFY(!QFile::exists(keyFile));
    QCOMPARE(shmget(systemKey, 0, 0), -1);
    QVERIFY(!TileSegmentView(key).data());
    // The key is free again for the one who gave it up.
    QVERIFY(TileSegment::create(key, 16));
}

void TestTileSegment::givenBackWhileRead()
{
    // The client may still be reading when the worker lets go: its pixels stay readable, and
    // the segment goes with the reader, not later.
    const QString key = QStringLiteral("LOK_8");
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, 4096);
    QVERIFY(segment);
    segment->pixels()[4095] = 0x77;
    const int id = shmget(systemKeyOf(segment->nativeKey()), 0, 0);
    QVERIFY(id != -1);
    auto view = std::make_unique<TileSegmentView>(key);
    QVERIFY(view->data());

    segment.reset();
    QCOMPARE(view->data()[4095], uchar(0x77));
    QVERIFY(!QFile::exists(TileSegment::keyFileOf(key)));
    // Under its key it is gone already, so a new segment can be made there at once.
    QVERIFY(TileSegment::create(key, 4096));
    view.reset();
    shmid_ds state {};
    QCOMPARE(shmctl(id, IPC_STAT, &state), -1);
}

void TestTileSegment::keyFileOfSomeoneElse()
{
    // A key file we did not make is someone's: not reused, not removed, not renamed.
    const QString key = QStringLiteral("LOK_9");
    const QString keyFile = TileSegment::keyFileOf(key);
    QFile file(keyFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("theirs");
    file.close();
    struct stat before
    { };
    QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &before), 0);
    // A leftover of the machine's may stand under the file's System V key already.
    const int standing = shmget(systemKeyOf(keyFile), 0, 0);

    TileSegment::Report report;
    QVERIFY(!TileSegment::create(key, 4096, &report));
    QCOMPARE(report.failure, TileSegment::KeyInUse);
    QCOMPARE(report.cause, QStringLiteral("key file: File exists (errno 17)"));
    QVERIFY(QFile::exists(keyFile));
    struct stat after
    { };
    QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs"));
    file.close();
    QCOMPARE(filesLike(keyFile), QStringList {QFileInfo(keyFile).fileName()});
    QCOMPARE(shmget(systemKeyOf(keyFile), 0, 0), standing);
    QVERIFY(QFile::remove(keyFile));
}

void TestTileSegment::foreignSegmentsUnderTheNextKeys()
{
    // ftok() keeps 16 bits of a key file's inode: segments of others, left by processes that
    // died, stand under the System V keys of inodes the folder hands out again, the lowest
    // first, in runs. Stand a few hundred under the keys of the folder's next files.
    const QString key = QStringLiteral("LOK_10");
    const QString keyFile = TileSegment::keyFileOf(key);
    constexpr int Foreign = 300;
    SysVSegments::ForeignSegments foreign(m_tmp.path(), Foreign);
    if (!foreign.inodesReused())
        QSKIP("The temporary folder's file system does not hand a freed inode out again");

    TileSegment::Report report;
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, 8192, &report);
    QVERIFY2(segment, qPrintable(report.cause));
    QCOMPARE(report.failure, TileSegment::NoFailure);
    // The first key file met a taken key, and so did the ones after it, past the whole run.
    QVERIFY2(report.clashes > 0, qPrintable(report.cause));
    QVERIFY2(report.cause.contains(QRegularExpression(QStringLiteral(
                     "^\\d+ System V keys in use, each shmget: .* \\(errno 17\\)$"))),
             qPrintable(report.cause));
    QVERIFY(!foreign.keys().contains(systemKeyOf(keyFile)));
    QCOMPARE(segment->size(), 8192);
    std::memset(segment->pixels(), 0x33, 8192);
    {
        const TileSegmentView view(key);
        QVERIFY(view.data());
        QCOMPARE(view.size(), qint64(8192));
        QCOMPARE(view.data()[0], uchar(0x33));
    }
    // No file of the tries is left beside the key file, and the foreign segments all stand.
    QCOMPARE(filesLike(keyFile), QStringList {QFileInfo(keyFile).fileName()});
    QCOMPARE(foreign.standing(), foreign.made());

    // The inodes met on the way stay out of the folder's hands: the next segment does not walk
    // past the same keys again. Other processes of the machine make and remove files on this
    // file system too, and one that frees a lower inode meanwhile cuts the first walk short:
    // then the next walks the rest of the run, but together the two meet no staged key twice.
    TileSegment::Report next;
    QVERIFY(TileSegment::create(QStringLiteral("LOK_13"), 4096, &next));
    QVERIFY2(next.clashes < report.clashes || report.clashes + next.clashes <= Foreign,
             qPrintable(QStringLiteral("first %1, next %2").arg(report.cause, next.cause)));
    QCOMPARE(foreign.standing(), foreign.made());
    foreign.remove();

    segment.reset();
    QCOMPARE(filesLike(keyFile), QStringList());
}

void TestTileSegment::removeByKeyFile()
{
    // On the way out a segment still being painted goes while its painter keeps the mapping.
    const QString key = QStringLiteral("LOK_11");
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, 4096);
    QVERIFY(segment);
    const int id = shmget(systemKeyOf(segment->nativeKey()), 0, 0);
    TileSegment::removeByKeyFile(segment->nativeKey());
    QVERIFY(!QFile::exists(TileSegment::keyFileOf(key)));
    segment->pixels()[0] = 1;
    QVERIFY(!TileSegmentView(key).data());
    segment.reset();
    shmid_ds state {};
    QCOMPARE(shmctl(id, IPC_STAT, &state), -1);
}

void TestTileSegment::viewOfNothing()
{
    const TileSegmentView view(QStringLiteral("LOK_404"));
    QVERIFY(!view.data());
    QCOMPARE(view.size(), qint64(0));
    QVERIFY(!view.errorString().isEmpty());
    QVERIFY(tileImage<QImage>(view, 1, 1).isNull());
}

void TestTileSegment::pixelLayout()
{
    // The kit paints premultiplied B, G, R, A bytes.
    const QString key = QStringLiteral("LOK_12");
    std::unique_ptr<TileSegment> segment = TileSegment::create(key, 2 * 3 * 4);
    QVERIFY(segment);
    for (int i = 0; i < 6; ++i) {
        uchar *pixel = segment->pixels() + 4 * i;
        pixel[0] = uchar(0x10 + i);
        pixel[1] = 0x20;
        pixel[2] = 0x30;
        pixel[3] = 0x80;
    }
    const TileSegmentView view(key);
    const QImage image = tileImage<QImage>(view, 2, 3);
    QCOMPARE(image.size(), QSize(2, 3));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.pixel(0, 0), 0x80302010u);
    QCOMPARE(image.pixel(1, 2), 0x80302015u);
    // More pixels than the segment holds give no image.
    QVERIFY(tileImage<QImage>(view, 2, 4).isNull());
}

QTEST_GUILESS_MAIN(TestTileSegment)
#include "tst_tilesegment.moc"
