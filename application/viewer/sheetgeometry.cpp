/*
 * Turns the office's JSON lists of column and row sizes into runs of equal size, and converts
 * between indexes, twips and pixels. The size and hidden lists are merged once into m_runs, whose
 * runs follow each other from index 0 without gaps; the lookups walk them and add up. Pixel edges
 * are sums of sizes already cut to whole pixels, so they cannot be had by scaling a twips edge.
 * Reading the cell out of a cursor payload is separate and uses no geometry.
 */
#include "sheetgeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Viewer {

namespace {

// Begins one after the previous span's last, the first one at 0.
struct Span
{
    int last;
    int value;
};

// "value:last value:last ...", each value holding up to and including index last.
QVector<Span> readSpans(const QString &text)
{
    QVector<Span> spans;
    const QStringList entries = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return {};
        bool valueOk = false;
        bool lastOk = false;
        const int value = entry.left(colon).toInt(&valueOk);
        const int last = entry.mid(colon + 1).toInt(&lastOk);
        // The last indexes must rise strictly, as each span's start is derived from the one
        // before. One bad entry voids the whole list, which then looks the same as an empty one.
        if (!valueOk || !lastOk || value < 0 || last < 0
            || (!spans.isEmpty() && last <= spans.constLast().last))
            return {};
        spans.append({last, value});
    }
    return spans;
}

// The pixels the office gives a column or row of \a size twips at the zoom of tiles of 256
// pixels over \a tileTwips twips: its screen's 96 dots an inch times that zoom, in the same
// double arithmetic, cut to whole pixels; a column that has a size is never less than one.
qint64 kitPixels(int size, int tileTwips)
{
    // With tileTwips 3840 the zoom is 1 and the factor 1/15: 1280 twips give 85.33, cut to 85, and
    // 10 twips give 0.67, raised to 1. Regrouping the factors could tip a value that lies close to
    // a whole pixel.
    const double screen = 96.0 / 1440.0;
    const double zoom = double(256 * 15) / double(tileTwips);
    const double factor = screen * zoom;
    const qint64 pixels = qint64(size * factor);
    return pixels == 0 && size > 0 ? 1 : pixels;
}

} // namespace

SheetGeometry SheetGeometry::fromCommandValues(const QByteArray &json)
{
    SheetGeometry geometry;
    const QJsonObject answer = QJsonDocument::fromJson(json).object();
    const char *names[2] = {"columns", "rows"};
    for (const int axis : {Columns, Rows}) {
        const QJsonObject entry = answer.value(QLatin1String(names[axis])).toObject();
        const QVector<Span> sizes = readSpans(entry.value(QStringLiteral("sizes")).toString());
        const QVector<Span> hidden = readSpans(entry.value(QStringLiteral("hidden")).toString());
        // Sizes missing on either axis void both, whereas an empty hidden list just means that
        // nothing is hidden.
        if (sizes.isEmpty())
            return SheetGeometry();
        // The two lists of spans merged: a run ends where either of them changes.
        QVector<Run> runs;
        // Only moves forward, as the indexes rise across all sizes. Sizes "1000:9" with hidden
        // "0:3 1:5 0:9" become three runs: 1000 up to 3, 0 up to 5 and 1000 up to 9.
        int h = 0;
        for (const Span &size : sizes) {
            const int from = runs.isEmpty() ? 0 : runs.constLast().last + 1;
            for (int index = from; index <= size.last;) {
                while (h < hidden.size() && hidden.at(h).last < index)
                    ++h;
                // Indexes beyond the last hidden span count as shown.
                const bool isHidden = h < hidden.size() && hidden.at(h).value != 0;
                const int last = h < hidden.size() ? std::min(size.last, hidden.at(h).last)
                                                   : size.last;
                const int twips = isHidden ? 0 : size.value;
                // Equal neighbours join, including hidden ones whose own sizes differ.
                if (!runs.isEmpty() && runs.constLast().size == twips)
                    runs.last().last = last;
                else
                    runs.append({last, twips});
                index = last + 1;
            }
        }
        geometry.m_runs[axis] = runs;
    }
    return geometry;
}

int SheetGeometry::count(Axis axis) const
{
    return m_runs[axis].isEmpty() ? 0 : m_runs[axis].constLast().last + 1;
}

qint64 SheetGeometry::twipsEdge(Axis axis, int index) const
{
    return edge(axis, index, [](int size) { return qint64(size); });
}

qint64 SheetGeometry::pixelEdge(Axis axis, int index, int tileTwips) const
{
    if (tileTwips <= 0)
        return 0;
    return edge(axis, index, [tileTwips](int size) { return kitPixels(size, tileTwips); });
}

// Adds up everything before index, calling each once per run. In the runs 1000 up to 3, 0 up to 5
// and 1000 up to 9, index 5 gives 4 * 1000 + 1 * 0 = 4000 twips. An index past the end gives the
// total.
qint64 SheetGeometry::edge(Axis axis, int index, const std::function<qint64(int)> &each) const
{
    qint64 sum = 0;
    int first = 0;
    for (const Run &run : m_runs[axis]) {
        if (index <= first)
            break;
        const int end = std::min(index, run.last + 1);
        sum += qint64(end - first) * each(run.size);
        first = run.last + 1;
    }
    return sum;
}

int SheetGeometry::indexAt(Axis axis, qint64 pixel, int tileTwips) const
{
    if (tileTwips <= 0 || pixel < 0 || m_runs[axis].isEmpty())
        return 0;
    qint64 edge = 0;
    int first = 0;
    for (const Run &run : m_runs[axis]) {
        const qint64 each = kitPixels(run.size, tileTwips);
        const qint64 span = qint64(run.last + 1 - first) * each;
        // Runs without width are skipped, which also avoids dividing by zero. With those same runs
        // and tileTwips 3840, a shown column has 66 pixels, so pixel 264 lies at index 6, behind
        // the hidden 4 and 5.
        if (each > 0 && pixel < edge + span)
            return first + int((pixel - edge) / each);
        edge += span;
        first = run.last + 1;
    }
    // Pixels past the end belong to the last index.
    return count(axis) - 1;
}

// The whole part is the index, the fraction the way through it: pixel 297 in that example is (297
// - 264) / 66 into index 6, thus 6.5. The clamp holds pixels outside the sheet to its ends.
qreal SheetGeometry::cellAt(Axis axis, qreal pixel, int tileTwips) const
{
    const int index = indexAt(axis, qint64(std::floor(pixel)), tileTwips);
    const qint64 start = pixelEdge(axis, index, tileTwips);
    const qint64 span = pixelEdge(axis, index + 1, tileTwips) - start;
    if (span <= 0)
        return index;
    return index + std::clamp((pixel - start) / span, qreal(0), qreal(1));
}

bool SheetGeometry::endsAtEdge(Axis axis, int twips, int tileTwips) const
{
    if (tileTwips <= 0)
        return false;
    const double pixels = double(twips) * 256 / tileTwips;
    const int index = indexAt(axis, std::llround(pixels), tileTwips);
    return std::abs(double(pixelEdge(axis, index, tileTwips)) - pixels) < 0.5;
}

// The reverse of cellAt() within the sheet: 6.5 leads back to 264 + 0.5 * 66 = 297.
qreal SheetGeometry::pixelAtCell(Axis axis, qreal cell, int tileTwips) const
{
    const int index = int(std::floor(std::max<qreal>(0, cell)));
    const qint64 start = pixelEdge(axis, index, tileTwips);
    const qint64 span = pixelEdge(axis, index + 1, tileTwips) - start;
    return start + (cell - index) * span;
}

// Accepts the bare comma-separated text or a JSON object holding it. Only the fifth and sixth
// fields are read, so "0,0,1000,250,2,7" gives column 2, row 7; too few fields, or a bad or
// negative number in those two, give (-1, -1).
QPoint cellOfCursor(const QByteArray &payload)
{
    QString text = QString::fromUtf8(payload).trimmed();
    if (text.startsWith(QLatin1Char('{')))
        text = QJsonDocument::fromJson(payload).object().value(QStringLiteral("commandValues")).toString();
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() < 6)
        return QPoint(-1, -1);
    bool columnOk = false;
    bool rowOk = false;
    const int column = fields.at(4).trimmed().toInt(&columnOk);
    const int row = fields.at(5).trimmed().toInt(&rowOk);
    if (!columnOk || !rowOk || column < 0 || row < 0)
        return QPoint(-1, -1);
    return QPoint(column, row);
}

} // namespace Viewer
