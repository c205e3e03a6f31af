/*
 * Keeps the page and zoom at which documents were left, in one JSON file that is read afresh for
 * each lookup and rewritten whole for each change. A place is tied to the file's canonical path,
 * size and modification time, so it is given back only while the document is unchanged. Looking up
 * and storing both take that stamp from the disk first, then go through the same reader, which
 * drops unsound records. New records go to the front, so the array runs from the latest stored to
 * the oldest.
 */
#include "readingpositions.h"

#include "statefolder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcPositions, "mirelle.viewer.positions")

namespace Viewer {

namespace {

// A few hundred bytes a document; anything far larger is not ours.
constexpr qint64 MaximumFileBytes = 1 << 20;

const QString PathKey = QStringLiteral("path");
const QString SizeKey = QStringLiteral("size");
const QString ModifiedKey = QStringLiteral("modified");
const QString PageKey = QStringLiteral("page");
const QString ZoomKey = QStringLiteral("zoom");
const QString DocumentsKey = QStringLiteral("documents");

// What a record must say of the file for its place to hold.
struct FileStamp
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
};

FileStamp stampOf(const QString &document)
{
    const QFileInfo info(document);
    FileStamp stamp;
    // Symbolic links are resolved, so a document reached by two names has one record. The path is
    // empty when the file does not exist, which both callers take as the sign to give up.
    stamp.path = info.canonicalFilePath();
    if (!stamp.path.isEmpty()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified().toUTC();
    }
    return stamp;
}

// A value that is not a number becomes -1 and fails, as both callers ask for at least 0 or 1. The
// upper bound is 2^53, up to which a double holds whole numbers exactly, so the later cast to
// qint64 loses nothing.
bool isWholeNumber(const QJsonValue &value, double least)
{
    const double number = value.toDouble(-1);
    return value.isDouble() && number >= least && number <= 9007199254740992.0
            && std::floor(number) == number;
}

// A record some other version or a damaged file left is skipped, not guessed at.
bool isSound(const QJsonObject &record)
{
    const double zoom = record.value(ZoomKey).toDouble(-1);
    return !record.value(PathKey).toString().isEmpty() && isWholeNumber(record.value(SizeKey), 0)
            && QDateTime::fromString(record.value(ModifiedKey).toString(), Qt::ISODateWithMs)
                       .isValid()
            && isWholeNumber(record.value(PageKey), 1) && record.value(PageKey).toDouble() <= 1e9
            && record.value(ZoomKey).isDouble() && std::isfinite(zoom) && zoom > 0;
}

// A file that cannot be opened, as before the first record is stored, gives an empty list without
// a warning. One too large or not a JSON object gives the same with a warning, and the next
// successful remember() replaces it.
QJsonArray readRecords(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > MaximumFileBytes) {
        qCWarning(lcPositions) << "Ignoring the reading positions in" << fileName << ": too large,"
                               << file.size() << "bytes";
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qCWarning(lcPositions) << "Ignoring the reading positions in" << fileName << ":"
                               << (error.error != QJsonParseError::NoError
                                           ? error.errorString()
                                           : QStringLiteral("not an object"));
        return {};
    }
    QJsonArray sound;
    for (const QJsonValue &value : document.object().value(DocumentsKey).toArray()) {
        // An entry that is not an object turns into an empty one here, and fails for want of a
        // path.
        if (isSound(value.toObject()))
            sound.append(value);
    }
    return sound;
}

} // namespace

ReadingPositions::ReadingPositions(const QString &fileName)
    : m_fileName(fileName)
{ }

QString ReadingPositions::defaultFileName()
{
    return stateFolder() + QStringLiteral("/reading-positions.json");
}

std::optional<ReadingPosition> ReadingPositions::find(const QString &document) const
{
    const FileStamp stamp = stampOf(document);
    if (stamp.path.isEmpty())
        return std::nullopt;
    for (const QJsonValue &value : readRecords(m_fileName)) {
        const QJsonObject record = value.toObject();
        if (record.value(PathKey).toString() != stamp.path)
            continue;
        const QDateTime modified = QDateTime::fromString(record.value(ModifiedKey).toString(),
                                                         Qt::ISODateWithMs);
        // Ends the search instead of going on, since remember() leaves one record to a path. Both
        // times are in UTC with milliseconds, so an untouched file compares equal.
        if (qint64(record.value(SizeKey).toDouble()) != stamp.size || modified != stamp.modified)
            return std::nullopt;
        return ReadingPosition {record.value(PageKey).toInt(), record.value(ZoomKey).toDouble()};
    }
    return std::nullopt;
}

bool ReadingPositions::remember(const QString &document, const ReadingPosition &position)
{
    const FileStamp stamp = stampOf(document);
    if (stamp.path.isEmpty()) {
        qCWarning(lcPositions) << "Not keeping the reading position of" << document
                               << ": the file is gone";
        return false;
    }
    // The page is raised to at least 1 because isSound() would drop a lower one on the next
    // reading.
    QJsonArray records {QJsonObject {{PathKey, stamp.path},
                                     {SizeKey, double(stamp.size)},
                                     {ModifiedKey, stamp.modified.toString(Qt::ISODateWithMs)},
                                     {PageKey, std::max(1, position.page)},
                                     {ZoomKey, position.zoom}}};
    // The document's older record is left out, so storing B over A, B, C gives B, A, C. The new
    // record counts towards the limit; once that is reached, the records at the end, stored
    // longest ago, fall away.
    for (const QJsonValue &value : readRecords(m_fileName)) {
        if (records.size() >= MaximumDocuments)
            break;
        if (value.toObject().value(PathKey).toString() != stamp.path)
            records.append(value);
    }

    if (!makeStateFolder(QFileInfo(m_fileName).absolutePath()))
        return false;
    // The data goes to a temporary file that takes the place of the old one only in commit(); a
    // failure before that leaves the earlier positions intact. Permissions are narrowed before the
    // first byte is written.
    QSaveFile file(m_fileName);
    // The records name the user's documents: for the user's eyes alone.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(QJsonObject {{DocumentsKey, records}}).toJson()) < 0
        || !file.commit()) {
        qCWarning(lcPositions) << "Cannot write the reading positions to" << m_fileName << ":"
                               << file.errorString();
        return false;
    }
    return true;
}

} // namespace Viewer
