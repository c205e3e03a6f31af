#include "documentview.h"

#include "celleditor.h"
#include "readingpositions.h"
#include "sheetheaders.h"
#include "tilegrid.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QStyleHints>
#include <QtQml>

#include <algorithm>
#include <cmath>

namespace Viewer {

namespace {

// The grey between pages and around them, in twips (the kit's own page offset).
constexpr int PageMargin = 284;

// Twips an inch.
constexpr double TwipsPerInch = 1440;
// The most a sheet is enlarged to fit its used cells to the width.
constexpr qreal MostSheetFit = 2;
// How long after a tap the cursor's move (to a link's target) scrolls the view.
constexpr int FollowCursorMs = 3000;

// Zoom changes come in bursts during a pinch; tiles are asked for once it rests.
constexpr int ZoomSettleMs = 120;

} // namespace

DocumentView::DocumentView(QQuickItem *parent)
    : QQuickItem(parent)
    , m_session(new DocumentSession(this))
    , m_scheduler(&m_cache, m_session)
    , m_tileNodes([this](const QImage &image) {
        // Kept with its alpha channel: an opaque texture would be a converted copy of the
        // image in the software renderer, made while the GUI thread waits.
        return window()->createTextureFromImage(image);
    })
{
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setClip(true);
    m_planTimer.setSingleShot(true);
    connect(&m_planTimer, &QTimer::timeout, this, &DocumentView::planNow);
    connectSession();
}

DocumentView::~DocumentView()
{
    // While the view is whole: the place left is recorded from it.
    m_session->stop();
    m_session->disconnect(this);
}

void DocumentView::connectSession()
{
    DocumentSession *session = m_session;
    // What the session says of the document is the view's to say too.
    connect(session, &DocumentSession::sourceChanged, this, &DocumentView::sourceChanged);
    connect(session, &DocumentSession::statusChanged, this, &DocumentView::statusChanged);
    connect(session, &DocumentSession::progressChanged, this, &DocumentView::progressChanged);
    connect(session, &DocumentSession::documentTypeChanged, this,
            &DocumentView::documentTypeChanged);
    connect(session, &DocumentSession::layoutChanged, this, &DocumentView::layoutChanged);
    connect(session, &DocumentSession::busyChanged, this, &DocumentView::busyChanged);
    connect(session, &DocumentSession::workerProgramChanged, this,
            &DocumentView::workerProgramChanged);
    connect(session, &DocumentSession::workerProcessIdChanged, this,
            &DocumentView::workerProcessIdChanged);
    connect(session, &DocumentSession::loadTimeoutChanged, this, &DocumentView::loadTimeoutChanged);
    connect(session, &DocumentSession::findFinished, this, &DocumentView::findFinished);
    connect(session, &DocumentSession::exportFinished, this, &DocumentView::exportFinished);
    connect(session, &DocumentSession::workerEnded, this, &DocumentView::workerEnded);
    connect(session, &DocumentSession::linkClicked, this, &DocumentView::linkClicked);
    connect(session, &DocumentSession::textCopied, this, &DocumentView::textCopied);
    connect(session, &DocumentSession::passwordRequested, this, &DocumentView::passwordRequested);
    connect(session, &DocumentSession::modifiedChanged, this, &DocumentView::modifiedChanged);
    connect(session, &DocumentSession::savingChanged, this, &DocumentView::savingChanged);
    connect(session, &DocumentSession::saveFinished, this, &DocumentView::saveFinished);
    connect(session, &DocumentSession::recoveryAvailableChanged, this,
            &DocumentView::recoveryAvailableChanged);
    connect(session, &DocumentSession::editabilityChanged, this, &DocumentView::editabilityChanged);

    // What it means for the screen.
    connect(session, &DocumentSession::highlightsChanged, this, [this] {
        emit highlightsChanged();
        update();
    });
    connect(session, &DocumentSession::currentPartChanged, this, [this] {
        emit currentPartChanged();
        relayout();
    });
    connect(session, &DocumentSession::documentReset, this, &DocumentView::resetView);
    connect(session, &DocumentSession::loaded, this, &DocumentView::onLoaded);
    connect(session, &DocumentSession::releasing, this, &DocumentView::recordPosition);
    connect(session, &DocumentSession::tileArrived, this, &DocumentView::onTile);
    connect(session, &DocumentSession::tilesInvalidated, this,
            [this](int part, const QRect &twips) {
                m_scheduler.invalidate(part, twips);
                updateComplete();
                emit tilesChanged();
                update();
            });
    connect(session, &DocumentSession::tilesLost, this, [this] { m_scheduler.forget(); });
    connect(session, &DocumentSession::searchHit, this, &DocumentView::showSearchHit);
    connect(session, &DocumentSession::sheetChanged, this, &DocumentView::onSheetChanged);
    connect(session, &DocumentSession::partResized, this, &DocumentView::onPartResized);
    connect(session, &DocumentSession::cursorMoved, this, &DocumentView::followCursor);
}

void DocumentView::setSource(const QUrl &source)
{
    m_session->setSource(source);
}

void DocumentView::classBegin()
{
    QQuickItem::classBegin();
    // In QML the document waits for the item's other properties; made from C++, the item is
    // complete at once.
    m_session->setStartAllowed(false);
}

void DocumentView::componentComplete()
{
    QQuickItem::componentComplete();
    m_session->setStartAllowed(true);
}

void DocumentView::setRememberPosition(bool remember)
{
    if (remember == m_rememberPosition)
        return;
    m_rememberPosition = remember;
    emit rememberPositionChanged();
}

void DocumentView::setCacheLimit(qint64 bytes)
{
    if (bytes == m_cache.maxBytes())
        return;
    m_cache.setMaxBytes(bytes);
    emit cacheLimitChanged();
    emit tilesChanged();
    // The margin the cache holds changed with it.
    scheduleTiles();
}

void DocumentView::resetView()
{
    m_scheduler.forget();
    m_scheduler.schedule(TilePlan());
    m_cache.clear();
    m_currentPage = 0;
    m_zoom = 1;
    m_contentX = 0;
    m_contentY = 0;
    emit currentPageChanged();
    emit zoomChanged();
    emit contentXChanged();
    emit contentYChanged();
    emit contentSizeChanged();
    emit tilesChanged();
    update();
}

void DocumentView::close()
{
    m_session->close();
}

void DocumentView::reopen()
{
    m_session->reopen();
}

void DocumentView::providePassword(const QString &password)
{
    m_session->providePassword(password);
}

void DocumentView::cancelPassword()
{
    m_session->cancelPassword();
}

void DocumentView::save()
{
    m_session->save();
}

void DocumentView::discardChanges()
{
    m_session->discardChanges();
}

void DocumentView::recover()
{
    m_session->recover();
}

void DocumentView::discardRecovery()
{
    m_session->discardRecovery();
}

bool DocumentView::editAnyway()
{
    return m_session->editAnyway();
}

void DocumentView::onLoaded()
{
    m_fitPending = documentType() == Spreadsheet;
    if (m_rememberPosition)
        restorePosition();
    emit fitZoomChanged();
}

qreal DocumentView::fitZoom() const
{
    if (documentType() != Spreadsheet)
        return 1;
    const SheetGeometry geometry = m_session->sheetGeometry();
    const QPoint end = m_session->usedEnd();
    if (!geometry.isValid() || end.x() < 0 || width() <= 0)
        return 1;
    const qreal used = geometry.twipsEdge(SheetGeometry::Columns, end.x() + 1) * sheetScale();
    if (used <= 0 || used > width())
        return 1;
    // A column or two would otherwise fill the screen in type four times its size.
    return std::min<qreal>(MostSheetFit, width() / used);
}

void DocumentView::onSheetChanged()
{
    emit sheetChanged();
    emit fitZoomChanged();
    if (m_fitPending && m_session->usedEnd().x() >= 0) {
        m_fitPending = false;
        zoomAt(fitZoom(), QPointF(0, 0));
    }
    update();
}

void DocumentView::onPartResized(int part, const QSize &before)
{
    // A sheet grows as it is viewed: what lay beyond its old edges is now part of it, and
    // what was painted there (blank, or of another zoom) is painted anew.
    const QSize after = m_session->partSizes().value(part);
    const QSize most = after.expandedTo(before);
    const QRect right(QPoint(std::min(before.width(), after.width()), 0), most);
    const QRect below(QPoint(0, std::min(before.height(), after.height())), most);
    for (const QRect &band : {right, below}) {
        if (!band.isEmpty())
            m_scheduler.invalidate(part, band);
    }
    relayout();
    updateComplete();
    emit tilesChanged();
}

void DocumentView::recordPosition()
{
    if (m_rememberPosition)
        ReadingPositions().remember(m_session->loadedPath(), {m_currentPage, m_zoom});
}

void DocumentView::restorePosition()
{
    const std::optional<ReadingPosition> left = ReadingPositions().find(m_session->loadedPath());
    if (!left)
        return;
    // Not through zoomAt: nothing is shown yet to keep in place or to wait for.
    m_zoom = qBound(MinimumZoom, left->zoom, MaximumZoom);
    m_fitPending = false;
    emit zoomChanged();
    const int page = qBound(1, left->page, std::max(1, pageCount()));
    goToPage(page);
    // A page lower than the view is centred, so that the page named current, the one at the
    // middle of the view, is the page left.
    const QList<QRect> pageRects = m_session->pageRectangles();
    if (!m_session->hasParts() && m_currentPage != page && page <= pageRects.size())
        setContentY((pageRects.at(page - 1).center().y() - bounds().top()) * logicalScale()
                    - height() / 2);
    relayout();
}

void DocumentView::setCurrentPart(int part)
{
    if (!m_session->setCurrentPart(part))
        return;
    m_contentX = 0;
    m_contentY = 0;
    emit contentXChanged();
    emit contentYChanged();
    relayout();
}

QList<QRect> DocumentView::pages() const
{
    if (!m_session->hasParts())
        return m_session->pageRectangles();
    const int part = m_session->currentPart();
    const QSize size = m_session->partSizes().value(part);
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    if (documentType() == Spreadsheet)
        return {QRect(QPoint(0, 0), sheetSize(size, m_session->partSizeTileTwips(part)))};
    return {QRect(QPoint(0, 0), size)};
}

QSize DocumentView::sheetSize(const QSize &measured, int measuredTileTwips) const
{
    // The kit's size is its cells in whole pixels of the zoom it measured at; at another zoom
    // the same cells take other twips, hundreds of them a few hundred rows down. The cells
    // are counted at that zoom and laid out at the view's.
    const SheetGeometry geometry = m_session->sheetGeometry();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int tileTwips = TileGrid(sheetScale() * m_zoom * ratio).tileTwips();
    if (!geometry.isValid() || measuredTileTwips <= 0 || tileTwips <= 0)
        return measured;
    const auto extent = [&](SheetGeometry::Axis axis, int twips) {
        const qint64 pixels = std::llround(double(twips) * TileSize / measuredTileTwips);
        const int cells = geometry.indexAt(axis, pixels, measuredTileTwips);
        if (cells <= 0)
            return twips;
        const double laidOut = double(geometry.pixelEdge(axis, cells, tileTwips)) * tileTwips
                / TileSize;
        return int(std::ceil(laidOut));
    };
    return QSize(extent(SheetGeometry::Columns, measured.width()),
                 extent(SheetGeometry::Rows, measured.height()));
}

QRect DocumentView::bounds() const
{
    const QList<QRect> all = pages();
    if (all.isEmpty())
        return QRect();
    QRect united;
    for (const QRect &page : all)
        united |= page;
    if (!m_session->hasParts()) {
        // The kit places pages at an offset of its own; the same grey on the far side.
        return QRect(QPoint(0, 0),
                     QPoint(united.right() + std::max(0, united.left()),
                            united.bottom() + std::max(0, united.top())));
    }
    // A sheet starts at its first cell, where its headers start.
    if (documentType() == Spreadsheet)
        return united;
    return united.adjusted(-PageMargin, -PageMargin, PageMargin, PageMargin);
}

double DocumentView::logicalScale() const
{
    return scaleForWidth(width());
}

double DocumentView::scaleForWidth(qreal itemWidth) const
{
    const QRect area = bounds();
    if (area.isEmpty() || itemWidth <= 0)
        return 0;
    const double wanted = documentType() == Spreadsheet ? sheetScale() * m_zoom
                                                        : itemWidth / area.width() * m_zoom;
    // The scale of the tile grid itself, so that a tile's pixels are the screen's own.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return TileGrid(wanted * ratio).scale() / ratio;
}

double DocumentView::sheetScale() const
{
    const QScreen *screen = window() ? window()->screen() : QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96;
    return dpi / TwipsPerInch;
}

double DocumentView::deviceScale() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return logicalScale() * ratio;
}

int DocumentView::tileTwips() const
{
    return TileGrid(deviceScale()).tileTwips();
}

QPointF DocumentView::zoomAnchor() const
{
    return documentType() == Spreadsheet ? QPointF(0, 0) : QPointF(width() / 2, height() / 2);
}

qreal DocumentView::contentWidth() const
{
    return bounds().width() * logicalScale();
}

qreal DocumentView::contentHeight() const
{
    return bounds().height() * logicalScale();
}

qreal DocumentView::offsetX() const
{
    // Narrower than the item (zoomed out): centred; a sheet stays at the left, under the
    // headers of its columns.
    if (documentType() == Spreadsheet)
        return 0;
    return std::max<qreal>(0, (width() - contentWidth()) / 2);
}

qreal DocumentView::offsetY() const
{
    // Lower than the item (a slide, a short page zoomed out): centred too. A sheet is a grid
    // read from its top left corner, so it stays at the top.
    if (documentType() == Spreadsheet)
        return 0;
    return std::max<qreal>(0, (height() - contentHeight()) / 2);
}

QRectF DocumentView::viewportTwips() const
{
    const double scale = logicalScale();
    if (scale <= 0)
        return QRectF();
    const QRect area = bounds();
    const QPointF topLeft = twipsAt(QPointF(0, 0));
    return QRectF(topLeft, QSizeF(width() / scale, height() / scale)) & QRectF(area);
}

QPointF DocumentView::twipsAt(const QPointF &point) const
{
    return twipsAt(point, size());
}

QPointF DocumentView::twipsAt(const QPointF &point, const QSizeF &itemSize) const
{
    const double scale = scaleForWidth(itemSize.width());
    if (scale <= 0)
        return QPointF();
    const QRect area = bounds();
    // As offsetX() and offsetY() for an item of that size.
    const bool sheet = documentType() == Spreadsheet;
    const qreal left = sheet ? 0 : std::max<qreal>(0, (itemSize.width() - area.width() * scale) / 2);
    const qreal top = sheet ? 0
                            : std::max<qreal>(0, (itemSize.height() - area.height() * scale) / 2);
    return QPointF(area.left() + (point.x() - left + m_contentX) / scale,
                   area.top() + (point.y() - top + m_contentY) / scale);
}

QPointF DocumentView::pointAt(const QPointF &twips) const
{
    const double scale = logicalScale();
    const QRect area = bounds();
    return QPointF((twips.x() - area.left()) * scale - m_contentX + offsetX(),
                   (twips.y() - area.top()) * scale - m_contentY + offsetY());
}

void DocumentView::clampContent()
{
    const qreal x = qBound<qreal>(0, m_contentX, std::max<qreal>(0, contentWidth() - width()));
    const qreal y = qBound<qreal>(0, m_contentY, std::max<qreal>(0, contentHeight() - height()));
    if (x != m_contentX) {
        m_contentX = x;
        emit contentXChanged();
    }
    if (y != m_contentY) {
        m_contentY = y;
        emit contentYChanged();
    }
}

void DocumentView::setContentX(qreal x)
{
    if (qFuzzyCompare(x + 1, m_contentX + 1))
        return;
    m_contentX = x;
    clampContent();
    emit contentXChanged();
    scheduleTiles();
}

void DocumentView::setContentY(qreal y)
{
    if (qFuzzyCompare(y + 1, m_contentY + 1))
        return;
    m_contentY = y;
    clampContent();
    emit contentYChanged();
    updateCurrentPage();
    scheduleTiles();
}

void DocumentView::setZoom(qreal zoom)
{
    zoomAt(zoom, zoomAnchor());
}

void DocumentView::zoomAt(qreal zoom, const QPointF &point)
{
    zoom = qBound(MinimumZoom, zoom, MaximumZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    QPointF anchor = twipsAt(point);
    // A sheet's cells move against its twips from one zoom to another: what stays under the
    // point is the cell, and the place in it.
    const SheetGeometry geometry = m_session->sheetGeometry();
    const bool byCell = documentType() == Spreadsheet && geometry.isValid();
    QPointF cell;
    if (byCell) {
        const int tiles = tileTwips();
        const double perTwip = double(TileSize) / tiles;
        cell = QPointF(geometry.cellAt(SheetGeometry::Columns, anchor.x() * perTwip, tiles),
                       geometry.cellAt(SheetGeometry::Rows, anchor.y() * perTwip, tiles));
    }
    m_zoom = zoom;
    emit zoomChanged();
    emit contentSizeChanged();
    if (byCell) {
        const int tiles = tileTwips();
        const double twipsPerPixel = double(tiles) / TileSize;
        anchor = QPointF(geometry.pixelAtCell(SheetGeometry::Columns, cell.x(), tiles),
                         geometry.pixelAtCell(SheetGeometry::Rows, cell.y(), tiles))
                * twipsPerPixel;
    }
    if (logicalScale() > 0) {
        const QRect area = bounds();
        const double scale = logicalScale();
        m_contentX = (anchor.x() - area.left()) * scale - point.x() + offsetX();
        m_contentY = (anchor.y() - area.top()) * scale - point.y() + offsetY();
        clampContent();
        emit contentXChanged();
        emit contentYChanged();
    }
    updateCurrentPage();
    // The tiles at hand are drawn scaled at once; new ones are asked for once zooming rests.
    update();
    scheduleTiles();
    m_planTimer.start(ZoomSettleMs);
}

void DocumentView::geometryChanged(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // The scale follows the width: the content's pixels move under a fixed contentY. What
        // stays is the point of the document at the top left of the view (a turned phone
        // shows the line read before at the top again).
        const QPointF top = twipsAt(QPointF(0, 0), oldGeometry.size());
        const QRect area = bounds();
        const double scale = logicalScale();
        const bool keep = oldGeometry.width() > 0 && scale > 0;
        if (keep) {
            m_contentX = (top.x() - area.left()) * scale + offsetX();
            m_contentY = (top.y() - area.top()) * scale + offsetY();
        }
        // The new size first, so that a Flickable takes the place within its new bounds.
        emit contentSizeChanged();
        clampContent();
        if (keep) {
            emit contentXChanged();
            emit contentYChanged();
        }
        updateCurrentPage();
        scheduleTiles();
        emit fitZoomChanged();
    }
}

void DocumentView::relayout()
{
    emit contentSizeChanged();
    clampContent();
    updateCurrentPage();
    scheduleTiles();
    update();
}

void DocumentView::updateCurrentPage()
{
    int page = 0;
    const QList<QRect> pageRects = m_session->pageRectangles();
    if (m_session->hasParts()) {
        page = m_session->currentPart() + 1;
    } else if (!pageRects.isEmpty()) {
        const qreal middle = twipsAt(QPointF(width() / 2, height() / 2)).y();
        page = 1;
        for (int i = 0; i < pageRects.size(); ++i) {
            // A page counts from the gap above it on.
            if (pageRects.at(i).top() - PageMargin <= middle)
                page = i + 1;
        }
    }
    if (page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged();
    }
}

void DocumentView::goToPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    if (m_session->hasParts()) {
        setCurrentPart(page - 1);
        return;
    }
    const QRect area = bounds();
    setContentY((m_session->pageRectangles().at(page - 1).top() - area.top() - PageMargin / 2)
                * logicalScale());
}

void DocumentView::scheduleTiles()
{
    // The view moved: until the next plan says otherwise, the screen is not known to be
    // covered.
    if (m_complete) {
        m_complete = false;
        emit completeChanged();
    }
    if (!m_planTimer.isActive())
        m_planTimer.start(0);
}

void DocumentView::planNow()
{
    if (status() != Ready && status() != Loading)
        return;
    if (!m_session->hasPainter() || pages().isEmpty() || width() <= 0 || height() <= 0)
        return;
    const TileGrid grid(deviceScale());
    m_scheduler.schedule(planTiles(grid, m_session->shownPart(), viewportTwips(), pages()));
    updateComplete();
    emit tilesChanged();
    update();
}

void DocumentView::updateComplete()
{
    // Until the plan for the view as it is now is made, nothing is known to be covered.
    bool complete = status() == Ready && !m_planTimer.isActive();
    if (complete) {
        // A tile asked for again after a change is not painted yet, whatever is shown.
        for (const TileKey &key : m_scheduler.plan().visible) {
            if (!m_cache.contains(key) || m_scheduler.isOutstanding(key)) {
                complete = false;
                break;
            }
        }
    }
    if (complete != m_complete) {
        m_complete = complete;
        emit completeChanged();
    }
}

bool DocumentView::isScreenPainted() const
{
    if (status() != Ready || pages().isEmpty())
        return false;
    const TilePlan plan = planTiles(TileGrid(deviceScale()), m_session->shownPart(),
                                    viewportTwips(), pages(), 0);
    return std::all_of(plan.visible.begin(), plan.visible.end(),
                       [this](const TileKey &key) { return m_cache.contains(key); });
}

void DocumentView::onTile(const QImage &image, int pageIndex, const QRect &rect, double zoom)
{
    TileKey key;
    if (!TileGrid(zoom).keyFor(pageIndex, rect, &key))
        return;
    m_scheduler.tileArrived(key, image);
    emit tileReceived();
    updateComplete();
    emit tilesChanged();
    // A tile of the margin changes nothing on screen: it costs no frame until it is scrolled
    // into view.
    if (key.part == m_session->shownPart()
        && QRectF(TileGrid::fromKey(key).twipRect(key)).intersects(viewportTwips()))
        update();
}

void DocumentView::showSearchHit(const QRect &hit)
{
    // The hit a third down the screen, centred across when the page is wider than the view.
    const QRect area = bounds();
    const double scale = logicalScale();
    setContentY((hit.center().y() - area.top()) * scale - height() / 3);
    setContentX((hit.center().x() - area.left()) * scale - width() / 2);
    update();
}

QVariantList DocumentView::highlights() const
{
    QVariantList list;
    if (m_session->highlightPart() != m_session->shownPart())
        return list;
    const double scale = logicalScale();
    const QVector<QRect> rectangles = m_session->highlightRectangles();
    for (const QRect &rect : rectangles)
        list.append(QRectF(pointAt(rect.topLeft()),
                           QSizeF(rect.width() * scale, rect.height() * scale)));
    return list;
}

void DocumentView::findText(const QString &text, bool backward)
{
    m_session->findText(text, backward, std::max(0, m_currentPage - 1));
}

void DocumentView::tap(const QPointF &point)
{
    if (m_session->followLinkAt(twipsAt(point)))
        m_tapped.start();
}

void DocumentView::followCursor(const QRect &cursor)
{
    if (!m_tapped.isValid() || m_tapped.elapsed() > FollowCursorMs || m_session->hasParts())
        return;
    if (viewportTwips().contains(cursor.topLeft()))
        return;
    m_tapped.invalidate();
    // The target near the top of the view, as a page turned to.
    const QRect area = bounds();
    setContentY((cursor.y() - area.top()) * logicalScale() - height() / 10);
}

void DocumentView::copyAll()
{
    m_session->copyAll();
}

void DocumentView::exportPdf(const QString &target)
{
    m_session->exportPdf(target);
}

void DocumentView::wheelEvent(QWheelEvent *event)
{
    const QPoint steps = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        zoomAt(m_zoom * std::pow(1.2, steps.y() / 120.0), event->position());
    } else if (!event->pixelDelta().isNull()) {
        // A touchpad says how far, in pixels.
        setContentX(m_contentX - event->pixelDelta().x());
        setContentY(m_contentY - event->pixelDelta().y());
    } else {
        scrollByWheel(steps);
    }
    event->accept();
}

void DocumentView::scrollByWheel(const QPoint &angleDelta)
{
    // As far as other programs go for a notch: the system's number of lines (three unless
    // set otherwise) of WheelLine pixels each.
    const qreal line = WheelLine * QGuiApplication::styleHints()->wheelScrollLines();
    setContentX(m_contentX - angleDelta.x() / 120.0 * line);
    setContentY(m_contentY - angleDelta.y() / 120.0 * line);
}

void DocumentView::keyPressEvent(QKeyEvent *event)
{
    const QPointF anchor = zoomAnchor();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(m_zoom * 1.25, anchor);
        break;
    case Qt::Key_Minus:
        zoomAt(m_zoom / 1.25, anchor);
        break;
    case Qt::Key_0:
        zoomAt(fitZoom(), anchor);
        break;
    case Qt::Key_Down:
        setContentY(m_contentY + height() / 10);
        break;
    case Qt::Key_Up:
        setContentY(m_contentY - height() / 10);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        if (!m_session->hasParts())
            setContentY(m_contentY + height() * 0.9);
        else
            setCurrentPart(currentPart() + 1);
        break;
    case Qt::Key_PageUp:
        if (!m_session->hasParts())
            setContentY(m_contentY - height() * 0.9);
        else
            setCurrentPart(currentPart() - 1);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void DocumentView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    m_dragOrigin = event->localPos();
    m_dragContent = QPointF(m_contentX, m_contentY);
    event->accept();
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF moved = event->localPos() - m_dragOrigin;
    setContentX(m_dragContent.x() - moved.x());
    setContentY(m_dragContent.y() - moved.y());
    event->accept();
}

void DocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    if ((event->localPos() - m_dragOrigin).manhattanLength()
        < QGuiApplication::styleHints()->startDragDistance())
        tap(event->localPos());
    m_lastRelease.start();
    event->accept();
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair may have been on the item that opened this document (a
    // row of the list); only a double click wholly on the view zooms.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (m_lastRelease.isValid() && m_lastRelease.elapsed() <= interval)
        zoomAt(m_zoom < fitZoom() * 1.5 ? fitZoom() * 2 : fitZoom(), event->localPos());
    event->accept();
}

void DocumentView::releaseResources()
{
    // The window's scene graph is going; the nodes go with it, the records must too.
    m_tileNodes.forget();
}

QSGNode *DocumentView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Three layers: page backgrounds, tiles, search highlights. Each keeps the nodes that
    // still show the same thing, so a frame after a tile came changes that tile alone.
    QSGNode *root = oldNode;
    if (!root) {
        // A tree made afresh: the nodes of any earlier one went with it.
        m_tileNodes.forget();
        root = new QSGNode;
        for (int i = 0; i < 3; ++i)
            root->appendChildNode(new QSGNode);
    }
    QSGNode *pageLayer = root->childAtIndex(0);
    QSGNode *tileLayer = root->childAtIndex(1);
    QSGNode *highlightLayer = root->childAtIndex(2);

    const double scale = logicalScale();
    const int part = m_session->shownPart();
    QVector<QRectF> pageRects;
    QVector<TileDrawing> tiles;
    QVector<QRectF> highlightRects;
    if (scale > 0 && window()) {
        const QRectF visible = viewportTwips();
        const QRectF itemRect(0, 0, width(), height());
        auto toItem = [&](const QRectF &twips) {
            return QRectF(pointAt(twips.topLeft()), twips.size() * scale);
        };
        for (const QRect &page : pages()) {
            const QRectF onScreen = toItem(page) & itemRect;
            if (!onScreen.isEmpty())
                pageRects.append(onScreen);
        }

        // Other zooms' tiles lower the farther their scale is from the current one, so the
        // sharpest pixels at hand end up on top and nothing shows blank while new ones come.
        const TileGrid current(deviceScale());
        const SheetGeometry geometry = m_session->sheetGeometry();
        const bool sheetCells = documentType() == Spreadsheet && geometry.isValid();
        const int tileTwips = current.tileTwips();
        // A point of a sheet laid out at \a other twips a tile, where the current zoom lays it
        // out.
        const auto sheetTwips = [&](const QPointF &point, int other) {
            const QPointF pixels = point * TileSize / other;
            const qreal column = geometry.cellAt(SheetGeometry::Columns, pixels.x(), other);
            const qreal row = geometry.cellAt(SheetGeometry::Rows, pixels.y(), other);
            return QPointF(geometry.pixelAtCell(SheetGeometry::Columns, column, tileTwips),
                           geometry.pixelAtCell(SheetGeometry::Rows, row, tileTwips))
                    * tileTwips / TileSize;
        };
        const QVector<TileKey> keys = m_cache.keys();
        for (const TileKey &key : keys) {
            if (key.part != part)
                continue;
            const TileGrid grid = TileGrid::fromKey(key);
            const QRect twips = grid.twipRect(key);
            if (!QRectF(twips).intersects(visible))
                continue;
            QPointF from = twips.topLeft();
            QPointF to(twips.right() + 1, twips.bottom() + 1);
            if (sheetCells && key.scaleBits != current.scaleBits()) {
                // Another zoom's tile of a sheet shows its cells where that zoom laid them out.
                from = sheetTwips(from, grid.tileTwips());
                to = sheetTwips(to, grid.tileTwips());
            }
            TileDrawing tile;
            tile.key = key;
            tile.image = m_cache.image(key);
            // Tile edges in item pixels, snapped so neighbours meet without a seam.
            tile.rect = QRectF(pointAt(from), pointAt(to));
            tile.depth = key.scaleBits == current.scaleBits()
                    ? -1.0
                    : std::abs(std::log(grid.scale() / current.scale()));
            tiles.append(tile);
            m_cache.touch(key);
        }

        if (m_session->highlightPart() == part) {
            const QVector<QRect> highlights = m_session->highlightRectangles();
            for (const QRect &rect : highlights) {
                const QRectF onScreen = toItem(rect) & itemRect;
                if (!onScreen.isEmpty())
                    highlightRects.append(onScreen);
            }
        }
    }
    updateRectNodes(pageLayer, pageRects, Qt::white);
    m_tileNodes.update(tileLayer, tiles);
    updateRectNodes(highlightLayer, highlightRects, QColor(255, 200, 0, 110));
    return root;
}

void registerTypes()
{
    qmlRegisterType<DocumentView>("Nimbra.Office.Viewer", 1, 0, "DocumentView");
    qmlRegisterType<SheetHeaders>("Nimbra.Office.Viewer", 1, 0, "SheetHeaders");
    qmlRegisterType<CellEditor>("Nimbra.Office.Viewer", 1, 0, "CellEditor");
}

} // namespace Viewer
