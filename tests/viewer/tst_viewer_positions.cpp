/*
 * Checks ReadingPositions against real files in a temporary folder: places are remembered and
 * looked up, often through separate instances so that they must pass through the file on disk.
 * Other tests change the document after its place was stored, or put a JSON file of their own
 * where the store keeps its own. Before each test and each data row, init() empties the folder and
 * writes the document anew with the same bytes and time. The records built in a data function
 * depend on that, because they are made before init() runs for the row.
 */
#include "readingpositions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Viewer::ReadingPosition;
using Viewer::ReadingPositions;

namespace {

// True only if the file opened and took all the bytes. It is closed on return, so the store can
// read it right away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString describe(const std::optional<ReadingPosition> &position)
{
    return position ? QStringLiteral("page %1 at zoom %2").arg(position->page).arg(position->zoom)
                    : QStringLiteral("nothing");
}

// Two empty values count as the same, and the values are read only when both are there. The
// comparison of the zooms is relative and would not suit a zoom of 0, which no expected place here
// has.
bool same(const std::optional<ReadingPosition> &a, const std::optional<ReadingPosition> &b)
{
    return a.has_value() == b.has_value()
            && (!a || (a->page == b->page && qFuzzyCompare(a->zoom, b->zoom)));
}

// A record as the store writes it, of the file at \a path as it is now, with \a changes
// laid over it.
QJsonObject recordOf(const QString &path, const QJsonObject &changes = {})
{
    // The file must exist by now: without it the canonical path is empty and the record describes
    // nothing.
    const QFileInfo info(path);
    QJsonObject record {
            {QStringLiteral("path"), info.canonicalFilePath()},
            {QStringLiteral("size"), double(info.size())},
            {QStringLiteral("modified"), info.lastModified().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("page"), 7},
            {QStringLiteral("zoom"), 1.5}};
    // Inserting under a key that is there replaces its value: with a change of page to 0 the
    // record keeps its path, size, time and zoom of 1.5, and only the page is wrong. A row
    // therefore tests one fault at a time.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Wraps the records in the object the store expects at the top of its file, as a list under
// "documents".
QByteArray fileOf(const QJsonArray &records)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("documents"), records}}).toJson();
}

} // namespace

/*!
    The store of the places where documents were left: what it keeps, what it forgets when a
    file changes, and what it makes of a damaged file.
*/
class TestViewerPositions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_document;

    // The folder "state" is not made by init(), so the store has to create it when it first
    // writes.
    QString positionsFile() const
    {
        return m_dir.filePath(QStringLiteral("state/reading-positions.json"));
    }

    // The same bytes and time every time, so that records made of it in a _data table
    // describe the file each row starts with.
    bool makeDocument()
    {
        m_document = m_dir.filePath(QStringLiteral("Report.odt"));
        QFile file(m_document);
        // The bytes are flushed before the time is set, because a later write would set the
        // modification time to the present again. The 250 milliseconds make sure that the records
        // carry a fraction of a second.
        return m_dir.isValid() && file.open(QIODevice::WriteOnly)
                && file.write("a document of some bytes") > 0 && file.flush()
                && file.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 250), Qt::UTC),
                                    QFileDevice::FileModificationTime);
    }

private slots:
    void init()
    {
        // This removes the folder itself as well, so the next line has to make it again.
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
        QVERIFY(makeDocument());
    }

    void keepsEachDocumentsPlaceAcrossInstances()
    {
        const QString other = m_dir.filePath(QStringLiteral("Other.ods"));
        QVERIFY(writeFile(other, "sheets"));
        // The instance lives for this one call, so what is found later must have been written to
        // the file.
        QVERIFY(ReadingPositions(positionsFile()).remember(m_document, {30, 2.0}));
        QVERIFY(ReadingPositions(positionsFile()).remember(other, {3, 0.5}));

        const ReadingPositions positions(positionsFile());
        QVERIFY(same(positions.find(m_document), ReadingPosition {30, 2.0}));
        QVERIFY(same(positions.find(other), ReadingPosition {3, 0.5}));
        // A document that was never remembered, and does not even exist, has no place.
        QVERIFY(!positions.find(m_dir.filePath(QStringLiteral("Never.odt"))));

        // A later place replaces the earlier one and leaves the other document's alone.
        QVERIFY(ReadingPositions(positionsFile()).remember(m_document, {5, 1.25}));
        // This instance is older than the last write, which another one made, and must still give
        // the new place.
        QVERIFY(same(positions.find(m_document), ReadingPosition {5, 1.25}));
        QVERIFY(same(positions.find(other), ReadingPosition {3, 0.5}));

        // Found by the file, whatever name leads to it.
        const QString link = m_dir.filePath(QStringLiteral("link.odt"));
        QVERIFY(QFile::link(m_document, link));
        QVERIFY(same(positions.find(link), ReadingPosition {5, 1.25}));

        // The folder it made and the file name the user's documents: theirs alone.
        QCOMPARE(QFileInfo(positionsFile()).permissions() & 0x0077, QFileDevice::Permissions());
        // The mask covers the rights of the group and of others. A file open to all readers,
        // 0x6644, would leave 0x0044 here; one for the owner alone leaves nothing.
        QCOMPARE(QFileInfo(QFileInfo(positionsFile()).absolutePath()).permissions() & 0x0077,
                 QFileDevice::Permissions());
    }

    void aChangedFileIsForgotten_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("untouched") << "" << true;
        QTest::newRow("only read") << "read" << true;
        QTest::newRow("grown") << "grow" << false;
        QTest::newRow("same size, modified") << "touch" << false;
        QTest::newRow("removed") << "remove" << false;
    }

    void aChangedFileIsForgotten()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        QVERIFY(ReadingPositions(positionsFile()).remember(m_document, {30, 2.0}));

        QFile file(m_document);
        if (change == QLatin1String("read")) {
            // Opening for reading and writing does not empty the file, and only the access time is
            // changed. Size and modification time stay as they were, so the place must be kept.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(!file.readAll().isEmpty());
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime));
        } else if (change == QLatin1String("grow")) {
            // The old time is put back after the append, so only the size tells of the change: 25
            // bytes where there were 24.
            const QDateTime modified = QFileInfo(m_document).lastModified();
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("!") == 1 && file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("touch")) {
            // The reverse case: the size stays and the time moves by one second, from 10:00:00.250
            // to 10:00:01.250.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QFileInfo(m_document).lastModified().addSecs(1),
                                     QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(file.remove());
        }
        file.close();

        // A new instance, so that the answer comes from the stored file and the document as it is
        // now.
        const std::optional<ReadingPosition> found = ReadingPositions(positionsFile())
                                                             .find(m_document);
        QVERIFY2(kept == found.has_value(), qPrintable(describe(found)));
        if (kept)
            QVERIFY(same(found, ReadingPosition {30, 2.0}));
    }

    void aDamagedFileIsIgnoredAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("found");
        // The data function runs before init() does for its rows, so the document that the records
        // describe has to be made here.
        QVERIFY(makeDocument());
        const QString document = m_document;
        // A null array stands for no file at all; the empty but non-null one in the next row makes
        // a file without content. The test tells them apart with isNull().
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("cut off") << fileOf({recordOf(document)}).left(40) << false;
        // The length is given because the bytes contain zeros, at the first of which the text
        // would otherwise end.
        QTest::newRow("noise") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 11) << false;
        QTest::newRow("an array") << QByteArray("[1, 2, 3]") << false;
        QTest::newRow("documents not a list") << QByteArray("{\"documents\": 5}") << false;
        QTest::newRow("page as text")
                << fileOf({recordOf(document, {{QStringLiteral("page"), QStringLiteral("7")}})})
                << false;
        QTest::newRow("page 0") << fileOf({recordOf(document, {{QStringLiteral("page"), 0}})})
                                << false;
        QTest::newRow("page 2.5") << fileOf({recordOf(document, {{QStringLiteral("page"), 2.5}})})
                                  << false;
        QTest::newRow("zoom 0") << fileOf({recordOf(document, {{QStringLiteral("zoom"), 0}})})
                                << false;
        QTest::newRow("zoom negative")
                << fileOf({recordOf(document, {{QStringLiteral("zoom"), -2}})}) << false;
        // The key is there but holds a JSON null.
        QTest::newRow("no time") << fileOf(
                {recordOf(document, {{QStringLiteral("modified"), QJsonValue()}})})
                                 << false;
        QTest::newRow("time in words") << fileOf(
                {recordOf(document, {{QStringLiteral("modified"), QStringLiteral("yesterday")}})})
                                       << false;
        // Spaces after the end are valid JSON and the record is sound, so only the size, more than
        // 2 MiB, can be the reason to ignore the file.
        QTest::newRow("far too large")
                << fileOf({recordOf(document)}) + QByteArray(2 << 20, ' ') << false;
        // A damaged record costs only itself.
        QTest::newRow("a damaged record beside a sound one")
                << fileOf({recordOf(document, {{QStringLiteral("path"), 12}}), recordOf(document)})
                << true;
    }

    void aDamagedFileIsIgnoredAndReplaced()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, found);
        if (!content.isNull()) {
            QVERIFY(QDir().mkpath(QFileInfo(positionsFile()).absolutePath()));
            QVERIFY(writeFile(positionsFile(), content));
        }
        ReadingPositions positions(positionsFile());
        const std::optional<ReadingPosition> before = positions.find(m_document);
        QVERIFY2(found == before.has_value(), qPrintable(describe(before)));
        // The place that recordOf() writes when nothing is changed.
        if (found)
            QVERIFY(same(before, ReadingPosition {7, 1.5}));

        // Whatever was in the file before, remembering must succeed and the same instance must
        // find the new place.
        QVERIFY(positions.remember(m_document, {12, 3.0}));
        QVERIFY(same(positions.find(m_document), ReadingPosition {12, 3.0}));
    }

    void keepsTheNewestHundred()
    {
        // One document more than the store keeps, so that exactly the oldest has to go.
        const int count = ReadingPositions::MaximumDocuments + 1;
        ReadingPositions positions(positionsFile());
        for (int i = 0; i < count; ++i) {
            const QString path = m_dir.filePath(QStringLiteral("doc%1.odt").arg(i));
            QVERIFY(writeFile(path, "x"));
            // Pages start at 1, as page 0 is not accepted, so doc0 has page 1 and doc1 page 2. The
            // number also shows that a place belongs to the right document.
            QVERIFY(positions.remember(path, {i + 1, 1}));
        }
        QVERIFY(!positions.find(m_dir.filePath(QStringLiteral("doc0.odt"))));
        QVERIFY(same(positions.find(m_dir.filePath(QStringLiteral("doc1.odt"))),
                     ReadingPosition {2, 1}));
        QVERIFY(same(positions.find(m_dir.filePath(QStringLiteral("doc%1.odt").arg(count - 1))),
                     ReadingPosition {count, 1}));
    }

    void aFileThatCannotBeWrittenIsSaidSo()
    {
        // A file stands where the folder should be.
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("state")), "in the way"));
        // Must come before the call that warns. It also makes the test fail if the warning does
        // not appear.
        QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("Cannot write the reading positions")));
        QVERIFY(!ReadingPositions(positionsFile()).remember(m_document, {2, 1}));
    }

    void defaultFileName_data()
    {
        QTest::addColumn<QByteArray>("stateHome");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        QTest::newRow("state home") << QByteArray("/var/tmp/state")
                                    << "/var/tmp/state/io.mirelle/Ravelin/reading-positions.json";
        // A null array stands for a variable that is not set, which setStateHome() below tells
        // from a value.
        QTest::newRow("unset") << QByteArray()
                               << home + "/.local/state/io.mirelle/Ravelin/reading-positions.json";
        // The convention holds a relative path invalid.
        QTest::newRow("relative") << QByteArray(
                "state") << home + "/.local/state/io.mirelle/Ravelin/reading-positions.json";
    }

    void defaultFileName()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QString, expected);
        // Null if the variable is not set, so that restoring it later removes it again and does
        // not leave it empty.
        const QByteArray before = qgetenv("XDG_STATE_HOME");
        const auto setStateHome = [](const QByteArray &value) {
            if (value.isNull())
                qunsetenv("XDG_STATE_HOME");
            else
                qputenv("XDG_STATE_HOME", value);
        };
        setStateHome(stateHome);
        // The two names become the folders io.mirelle/Ravelin in the expected paths, so they must
        // be set before the file name is asked for.
        QCoreApplication::setOrganizationName(QStringLiteral("io.mirelle"));
        QCoreApplication::setApplicationName(QStringLiteral("Ravelin"));
        const QString got = ReadingPositions::defaultFileName();
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and the tests after it would run with the changed variable.
        setStateHome(before);
        QCOMPARE(got, expected);
    }
};

// The store needs no window, so this main function makes a QCoreApplication and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestViewerPositions)
#include "tst_viewer_positions.moc"
