// The local provider scanning a documents folder it cannot list as usual: missing, unreadable,
// full of links to nowhere, or losing a file while the scan runs. Every scan still ends with
// the provider ready and its count announced, and lists only files that are there.

#include "documentlistmodel.h"
#include "messagelog.h"
#include "trackerdocumentprovider.h"
#include "unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList listedNames(const TrackerDocumentProvider &provider)
{
    const auto *model = qobject_cast<DocumentListModel *>(provider.model());
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(DocumentListModel::FileNameRole).toString();
    names.sort();
    return names;
}

} // namespace

class TestBadInputProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void badFolder_data();
    void badFolder();
    void isPdfOfNamedPipe();

private:
    QString documentPath(const QString &name) const { return m_documents + '/' + name; }
    /// "b\xe4r.odt" in the documents folder, as a Latin-1 system names it.
    QByteArray latin1Name() const { return QFile::encodeName(m_documents) + "/b\xe4r.odt"; }

    QTemporaryDir m_root;
    QString m_documents;
};

void TestBadInputProvider::initTestCase()
{
    QVERIFY(m_root.isValid());
    // This build scans "Documents" in the current folder.
    QVERIFY(QDir::setCurrent(m_root.path()));
    m_documents = m_root.filePath(QStringLiteral("Documents"));
}

void TestBadInputProvider::init()
{
    QVERIFY(QDir().mkpath(m_documents));
}

void TestBadInputProvider::cleanup()
{
    setMode(m_documents, 0755);
    // Qt cannot name this one to remove it.
    std::remove(latin1Name().constData());
    QDir(m_documents).removeRecursively();
    QFile::remove(m_documents);
}

void TestBadInputProvider::badFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("listed");
    // Whether the folder was scanned while sound: the rows of its two files then go.
    QTest::addColumn<bool>("afterScan");

    QTest::newRow("missing") << "missing" << QStringList() << false;
    QTest::newRow("unreadable") << "unreadable" << QStringList() << false;
    QTest::newRow("unreadable after a scan") << "unreadable" << QStringList() << true;
    QTest::newRow("a file, not a folder") << "file" << QStringList() << false;
    const QStringList sound {QStringLiteral("notes.txt"), QStringLiteral("report.odt")};
    // Its name cannot be decoded, so the path made from the decoded name leads nowhere.
    QTest::newRow("name that is no UTF-8") << "latin1" << sound << false;
    QTest::newRow("links to nowhere") << "links" << sound << false;
    QTest::newRow("named pipe") << "pipe" << sound << false;
    // Only the file the scan reached first is still there when the scan comes to the other.
    QTest::newRow("file vanishing during the scan")
            << "vanishing" << QStringList {"@first"} << false;
    // Its row is dropped, not kept without size or read time.
    QTest::newRow("listed file vanishing during a rescan")
            << "vanishing" << QStringList {"@first"} << true;
}

void TestBadInputProvider::badFolder()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, listed);
    QFETCH(bool, afterScan);

    // Root lists every folder whatever its mode.
    if (kind == QLatin1String("unreadable"))
        RUN_UNPRIVILEGED();

    TrackerDocumentProvider provider;
    auto *model = qobject_cast<DocumentListModel *>(provider.model());
    QVERIFY(writeFile(documentPath(QStringLiteral("report.odt")), "odt"));
    QVERIFY(writeFile(documentPath(QStringLiteral("notes.txt")), "some notes\n"));
    QString first;
    if (afterScan)
        provider.componentComplete();

    if (kind == QLatin1String("missing")) {
        QVERIFY(QDir(m_documents).removeRecursively());
    } else if (kind == QLatin1String("unreadable")) {
        QVERIFY(setMode(m_documents, 0));
    } else if (kind == QLatin1String("file")) {
        QVERIFY(QDir(m_documents).removeRecursively());
        QVERIFY(writeFile(m_documents, "odt"));
    } else if (kind == QLatin1String("latin1")) {
        FILE *file = std::fopen(latin1Name().constData(), "w");
        QVERIFY(file);
        std::fclose(file);
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(makePipe(documentPath(QStringLiteral("pipe.odt"))));
    } else if (kind == QLatin1String("links")) {
        QVERIFY(QFile::link(m_root.filePath(QStringLiteral("nowhere.odt")),
                            documentPath(QStringLiteral("dangling.odt"))));
        QVERIFY(QFile::link(documentPath(QStringLiteral("loop-b.odt")),
                            documentPath(QStringLiteral("loop-a.odt"))));
        QVERIFY(QFile::link(documentPath(QStringLiteral("loop-a.odt")),
                            documentPath(QStringLiteral("loop-b.odt"))));
        // A link that led somewhere until its file went.
        const QString gone = m_root.filePath(QStringLiteral("gone.txt"));
        QVERIFY(writeFile(gone, "text\n"));
        QVERIFY(QFile::link(gone, documentPath(QStringLiteral("was-there.txt"))));
        QVERIFY(QFile::remove(gone));
    } else {
        // The scan merges each file into the model as it comes to it, a new one with an
        // insertion and a known one with a change, so the first of these happens between the
        // listing and the other file's turn.
        const auto removeTheOther = [&](int row) {
            if (!first.isEmpty())
                return;
            first = model->index(row, 0).data(DocumentListModel::FileNameRole).toString();
            const QString other = first == QLatin1String("report.odt")
                    ? QStringLiteral("notes.txt")
                    : QStringLiteral("report.odt");
            QVERIFY(QFile::remove(documentPath(other)));
        };
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [removeTheOther](const QModelIndex &, int row) { removeTheOther(row); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [removeTheOther](const QModelIndex &changed) { removeTheOther(changed.row()); });
    }

    QSignalSpy readyChanged(&provider, &DocumentProvider::readyChanged);
    QSignalSpy countChanged(&provider, &DocumentProvider::countChanged);
    QSignalSpy deleted(model, &DocumentListModel::fileDeleted);
    MessageLog warnings(QtWarningMsg);
    if (afterScan)
        provider.startSearch();
    else
        provider.componentComplete();

    listed.replaceInStrings(QStringLiteral("@first"), first);
    QCOMPARE(listedNames(provider), listed);
    QCOMPARE(provider.count(), listed.size());
    QVERIFY(provider.isReady());
    QCOMPARE(readyChanged.count(), afterScan ? 0 : 1);
    QCOMPARE(countChanged.count(), 1);
    QCOMPARE(deleted.count(), afterScan ? 2 - listed.size() : 0);
    QCOMPARE(warnings.texts(), QStringList());
    for (const QString &name : qAsConst(listed))
        QVERIFY2(QFileInfo::exists(documentPath(name)), qPrintable(name));
}

// Opening a pipe for reading waits for a writer: the test must not find the answer only after
// it was let go.
void TestBadInputProvider::isPdfOfNamedPipe()
{
    const QString pipe = documentPath(QStringLiteral("pipe.pdf"));
    QVERIFY(makePipe(pipe));
    std::atomic<bool> answered {false};
    std::thread writer([&] {
        for (int i = 0; i < 50 && !answered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    TrackerDocumentProvider provider;
    QElapsedTimer timer;
    timer.start();
    const bool pdf = provider.isPdf(QUrl::fromLocalFile(pipe).toString());
    const qint64 elapsed = timer.elapsed();
    answered = true;
    writer.join();
    QVERIFY(!pdf);
    QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestBadInputProvider)
#include "tst_badinput_provider.moc"
