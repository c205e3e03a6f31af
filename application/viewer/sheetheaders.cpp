/*
 * Draws the strip of column letters or row numbers beside a DocumentView, reckoning in device
 * pixels and dividing by the window's pixel ratio only for the painter and the caller. The view's
 * signals and this item's own resizing lead to refresh(), which may widen a strip of row numbers
 * and then schedules a paint. paint() and lineAfter() read the sheet's geometry and tileTwips()
 * from the view anew each time and shift the edges by originPixels(), so of the sheet only the
 * digit count is kept here.
 */
#include "sheetheaders.h"

#include "documentview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>
#include <limits>

namespace Viewer {

SheetHeaders::SheetHeaders(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Painted over the item's area before paint() runs, which therefore draws only lines and
    // labels.
    setFillColor(QColor(0xf2, 0xf2, 0xf2));
    setAntialiasing(false);
    updateImplicitSize();
    // ratio() depends on the window, so a strip that enters another one has to be drawn again.
    connect(this, &QQuickItem::windowChanged, this, [this] { update(); });
}

void SheetHeaders::setView(DocumentView *view)
{
    if (view == m_view)
        return;
    if (m_view)
        m_view->disconnect(this);
    m_view = view;
    if (view) {
        // Whatever moves the sheet under the view moves its headers too.
        for (const auto signal :
             {&DocumentView::contentXChanged, &DocumentView::contentYChanged,
              &DocumentView::zoomChanged, &DocumentView::contentSizeChanged,
              &DocumentView::currentPartChanged, &DocumentView::sheetChanged,
              &DocumentView::documentTypeChanged, &DocumentView::statusChanged})
            connect(view, signal, this, &SheetHeaders::refresh);
        // originPixels() maps between the two items, so moving the view shifts the labels even
        // when the sheet does not scroll.
        for (const auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged,
                                  &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            connect(view, signal, this, &SheetHeaders::refresh);
    }
    emit viewChanged();
    refresh();
}

void SheetHeaders::refresh()
{
    // Only row labels change the strip's thickness; column letters run along it.
    if (m_orientation == Qt::Vertical && m_view) {
        const SheetGeometry geometry = m_view->sheetGeometry();
        if (geometry.isValid()) {
            // The sheet pixel at the lower end of this item: height 600 at ratio 2 with the origin
            // at -300 gives 1500.
            const qint64 end = qint64(std::ceil(height() * ratio() - originPixels()));
            const int last = geometry.indexAt(SheetGeometry::Rows, end, m_view->tileTwips());
            const int digits = int(QString::number(last + 1).size());
            if (digits > m_digits) {
                // Set before the resize: a new implicit width can come back here through
                // geometryChanged(), and the comparison above then ends the round.
                m_digits = digits;
                updateImplicitSize();
            }
        }
    }
    update();
}

void SheetHeaders::setOrientation(Qt::Orientation orientation)
{
    if (orientation == m_orientation)
        return;
    m_orientation = orientation;
    updateImplicitSize();
    emit orientationChanged();
    update();
}

void SheetHeaders::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    updateImplicitSize();
    emit fontChanged();
    update();
}

void SheetHeaders::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    emit colorsChanged();
    update();
}

void SheetHeaders::setLineColor(const QColor &color)
{
    if (color == m_lineColor)
        return;
    m_lineColor = color;
    emit colorsChanged();
    update();
}

QString SheetHeaders::columnName(int index)
{
    QString name;
    // Base 26 without a zero digit, hence the n - 1: index 27 starts as n = 28, gives B, goes on
    // with n = 1, gives A and stops, for "AB". A negative index gives an empty name.
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

void SheetHeaders::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
    refresh();
}

void SheetHeaders::updateImplicitSize()
{
    const QFontMetricsF metrics(m_font);
    const qreal line = metrics.height();
    if (m_orientation == Qt::Horizontal) {
        setImplicitHeight(std::ceil(line * 1.4));
        setImplicitWidth(0);
    } else {
        setImplicitWidth(std::ceil(metrics.horizontalAdvance(QString(m_digits, u'0')) + line));
        setImplicitHeight(0);
    }
}

qreal SheetHeaders::ratio() const
{
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

// Maps the sheet's origin from the view into this item; negative once the sheet is scrolled past
// the start. Reads m_view unchecked, so callers test it first.
qreal SheetHeaders::originPixels() const
{
    const QPointF origin = mapFromItem(m_view, m_view->pointAt(QPointF(0, 0)));
    return (m_orientation == Qt::Horizontal ? origin.x() : origin.y()) * ratio();
}

qreal SheetHeaders::lineAfter(int index) const
{
    if (!m_view || m_view->documentType() != DocumentView::Spreadsheet)
        return std::numeric_limits<qreal>::quiet_NaN();
    const SheetGeometry geometry = m_view->sheetGeometry();
    if (!geometry.isValid())
        return std::numeric_limits<qreal>::quiet_NaN();
    const auto axis = m_orientation == Qt::Horizontal ? SheetGeometry::Columns : SheetGeometry::Rows;
    // The office draws the line between two cells on the last pixel of the first.
    const qint64 edge = geometry.pixelEdge(axis, index + 1, m_view->tileTwips());
    // With the origin at -100, an edge at 300 and ratio 2 this is (-100 + 300 - 1) / 2 = 99.5.
    return (originPixels() + edge - 1) / ratio();
}

void SheetHeaders::paint(QPainter *painter)
{
    if (!m_view || m_view->documentType() != DocumentView::Spreadsheet
        || m_view->status() != DocumentView::Ready)
        return;
    const SheetGeometry geometry = m_view->sheetGeometry();
    if (!geometry.isValid())
        return;
    const bool columns = m_orientation == Qt::Horizontal;
    const auto axis = columns ? SheetGeometry::Columns : SheetGeometry::Rows;
    const int tileTwips = m_view->tileTwips();
    const qreal dpr = ratio();
    const qreal origin = originPixels();
    const qreal length = (columns ? width() : height()) * dpr;
    const qreal across = columns ? height() : width();
    const qreal pixel = 1 / dpr;

    painter->setFont(m_font);
    const QFontMetricsF metrics(m_font);
    // The edge towards the cells.
    painter->fillRect(columns ? QRectF(0, across - pixel, width(), pixel)
                              : QRectF(across - pixel, 0, pixel, height()),
                      m_lineColor);

    // An origin of -250 means the strip begins at sheet pixel 250; a positive one, with the sheet
    // starting inside the strip, is clamped to 0.
    const int first = geometry.indexAt(axis, qint64(std::floor(std::max<qreal>(0, -origin))),
                                       tileTwips);
    const int last = geometry.indexAt(axis, qint64(std::ceil(length - origin)), tileTwips);
    for (int index = first; index <= last; ++index) {
        const qreal start = (origin + geometry.pixelEdge(axis, index, tileTwips)) / dpr;
        const qreal end = (origin + geometry.pixelEdge(axis, index + 1, tileTwips)) / dpr;
        if (end <= start)
            continue; // hidden
        // The same pixel lineAfter() reports.
        const qreal line = end - pixel;
        painter->fillRect(columns ? QRectF(line, 0, pixel, across) : QRectF(0, line, across, pixel),
                          m_lineColor);
        const QString label = columns ? columnName(index) : QString::number(index + 1);
        const qreal room = line - start;
        // A label fits with its capitals and digits, descenders may go.
        const qreal needed = columns ? metrics.horizontalAdvance(label) : metrics.ascent();
        // Leaves a device pixel free on either side of the centred label; without that room only
        // the line stays.
        if (needed + 2 * pixel > room)
            continue;
        painter->setPen(m_textColor);
        const QRectF cell = columns ? QRectF(start, 0, room, across) : QRectF(0, start, across, room);
        painter->drawText(cell, Qt::AlignCenter, label);
    }
}

} // namespace Viewer
