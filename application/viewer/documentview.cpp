#include "documentview.h"

#include "celleditor.h"
#include "readingpositions.h"
#include "sheetheaders.h"
#include "tilegrid.h"

#include <QGuiApplication>
#include <QInputMethod>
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

// Half a blink of the text cursor, as text fields blink theirs.
constexpr int CursorBlinkMs = 530;
// How long after a key the cursor it moved is brought into view.
constexpr int FollowTypingMs = 2000;
// The selection over the text, and the cursor.
const QColor SelectionColour(47, 111, 179, 90);
const QColor CursorColour(Qt::black);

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
    m_blink.setInterval(CursorBlinkMs);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorShown = !m_cursorShown;
        update();
    });
    m_pressHold.setSingleShot(true);
    m_pressHold.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_pressHold, &QTimer::timeout, this,
            [this] { m_pressTaken = longPress(m_dragOrigin); });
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

    connect(session, &DocumentSession::editingChanged, this, &DocumentView::onEditingChanged);
    connect(session, &DocumentSession::undoStateChanged, this, &DocumentView::undoStateChanged);
    connect(session, &DocumentSession::formatChanged, this, &DocumentView::formatChanged);
    connect(session, &DocumentSession::inputSent, this, [this](bool typing) {
        if (typing)
            m_typed.start();
        else
            m_typed.invalidate();
    });
    connect(session, &DocumentSession::cursorChanged, this, [this] {
        restartBlink();
        keepCursorInView();
        emit cursorRectangleChanged();
        if (hasActiveFocus() && isEditing())
            QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
        update();
    });
    connect(session, &DocumentSession::selectionChanged, this, [this] {
        emit selectionChanged();
        update();
    });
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

// Device pixels per twip, the scale tiles are painted at; on a screen with a ratio of 2 it is
// twice the logical one. Without a window the ratio counts as 1.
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

// The part of the document in view, cut to the bounds, because centred content leaves empty room
// beside it. At zoom 0.5 an item 800 wide showing 12474 twips starts at -6237 and spans 24948; the
// cut leaves 0 to 12474.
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

// Keeps the scroll offset between 0 and what sticks out of the item: content 1000 high in an item
// 600 high scrolls up to 400. Content smaller than the item is held at 0, and offsetX or offsetY
// places it.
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
    editingPlacesMoved();
    scheduleTiles();
}

void DocumentView::setContentY(qreal y)
{
    if (qFuzzyCompare(y + 1, m_contentY + 1))
        return;
    m_contentY = y;
    clampContent();
    emit contentYChanged();
    editingPlacesMoved();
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
    editingPlacesMoved();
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
        editingPlacesMoved();
        updateCurrentPage();
        scheduleTiles();
        emit fitZoomChanged();
    }
}

void DocumentView::relayout()
{
    emit contentSizeChanged();
    clampContent();
    editingPlacesMoved();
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
    // A timer already running is left alone, so scrolling during a zoom does not cut the settling
    // time short.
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
    if (isEditing()) {
        m_session->clickAt(twipsAt(point), 1);
        // The keyboard comes back with a tap in the text, as in a text field.
        if (hasActiveFocus())
            QGuiApplication::inputMethod()->show();
        return;
    }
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
    if (isEditing()) {
        // Every key is the document's while editing: the editing keys and shortcuts as the
        // kit's keys, the rest as the text they type.
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const QString text = event->text();
        // The system's clipboard, not the kit's own, which no other program sees.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)
            || event->matches(QKeySequence::Paste)) {
            if (event->matches(QKeySequence::Copy))
                m_session->copySelection();
            else if (event->matches(QKeySequence::Cut))
                m_session->cutSelection();
            else
                m_session->paste();
            event->accept();
            return;
        }
        if (m_session->pressKey(event->key(), modifiers)
            || (!text.isEmpty() && text.at(0).isPrint()
                && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                && m_session->insertText(text))) {
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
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
    m_pressTaken = false;
    if (isEditing())
        m_pressHold.start();
    event->accept();
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF moved = event->localPos() - m_dragOrigin;
    if (moved.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
        m_pressHold.stop();
    setContentX(m_dragContent.x() - moved.x());
    setContentY(m_dragContent.y() - moved.y());
    event->accept();
}

void DocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressHold.stop();
    // After a long press or a double tap the selection they made stays.
    if (m_pressTaken)
        m_pressTaken = false;
    else if ((event->localPos() - m_dragOrigin).manhattanLength()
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
    if (m_lastRelease.isValid() && m_lastRelease.elapsed() <= interval) {
        m_pressHold.stop();
        if (doubleTap(event->localPos()))
            m_pressTaken = true;
        else
            zoomAt(m_zoom < fitZoom() * 1.5 ? fitZoom() * 2 : fitZoom(), event->localPos());
    }
    event->accept();
}

void DocumentView::releaseResources()
{
    // The window's scene graph is going; the nodes go with it, the records must too.
    m_tileNodes.forget();
}

QSGNode *DocumentView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Five layers: page backgrounds, tiles, search highlights, the text selection and the
    // cursor. Each keeps the nodes that still show the same thing, so a frame after a tile came
    // changes that tile alone.
    QSGNode *root = oldNode;
    if (!root) {
        // A tree made afresh: the nodes of any earlier one went with it.
        m_tileNodes.forget();
        root = new QSGNode;
        for (int i = 0; i < 5; ++i)
            root->appendChildNode(new QSGNode);
    }
    QSGNode *pageLayer = root->childAtIndex(0);
    QSGNode *tileLayer = root->childAtIndex(1);
    QSGNode *highlightLayer = root->childAtIndex(2);
    QSGNode *selectionLayer = root->childAtIndex(3);
    QSGNode *cursorLayer = root->childAtIndex(4);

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
    QVector<QRectF> selectionRects;
    QVector<QRectF> cursorRects;
    if (scale > 0 && window() && isEditing()) {
        const QRectF itemRect(0, 0, width(), height());
        const QVector<QRect> selection = m_session->selectionRectangles();
        for (const QRect &rect : selection) {
            const QRectF onScreen = QRectF(pointAt(rect.topLeft()), rect.size() * scale) & itemRect;
            if (!onScreen.isEmpty())
                selectionRects.append(onScreen);
        }
        // A selection shows instead of the cursor, as in text fields.
        const QRectF cursor = cursorRectangle() & itemRect;
        if (m_cursorShown && selection.isEmpty() && !cursor.isEmpty())
            cursorRects.append(cursor);
    }
    updateRectNodes(pageLayer, pageRects, Qt::white);
    m_tileNodes.update(tileLayer, tiles);
    updateRectNodes(highlightLayer, highlightRects, QColor(255, 200, 0, 110));
    updateRectNodes(selectionLayer, selectionRects, SelectionColour);
    updateRectNodes(cursorLayer, cursorRects, CursorColour);
    return root;
}

// Editing: what the user does goes to the session in twips; what the kit shows of the cursor
// and the selection comes back onto the screen.

QRectF DocumentView::itemRect(const QRect &twips) const
{
    if (twips.isNull())
        return QRectF();
    const double scale = logicalScale();
    return QRectF(pointAt(twips.topLeft()), QSizeF(twips.width() * scale, twips.height() * scale));
}

QRectF DocumentView::cursorRectangle() const
{
    if (!isEditing() || !m_session->isCursorVisible())
        return QRectF();
    QRectF rect = itemRect(m_session->cursorRectangle());
    if (rect.isNull() || rect.height() <= 0)
        return QRectF();
    // The kit's cursor is thinner than a pixel, or of no width at all.
    rect.setWidth(std::max<qreal>(rect.width(), 2));
    return rect;
}

QRectF DocumentView::selectionStartRectangle() const
{
    return hasSelection() ? itemRect(m_session->selectionStart()) : QRectF();
}

QRectF DocumentView::selectionEndRectangle() const
{
    return hasSelection() ? itemRect(m_session->selectionEnd()) : QRectF();
}

void DocumentView::editingPlacesMoved()
{
    if (!isEditing())
        return;
    emit cursorRectangleChanged();
    emit selectionChanged();
}

void DocumentView::onEditingChanged()
{
    const bool editing = isEditing();
    setFlag(ItemAcceptsInputMethod, editing);
    m_preedit.clear();
    if (editing) {
        restartBlink();
    } else {
        m_blink.stop();
        m_pressHold.stop();
    }
    if (hasActiveFocus()) {
        QInputMethod *input = QGuiApplication::inputMethod();
        input->update(Qt::ImQueryAll);
        if (editing)
            input->show();
        else
            input->hide();
    }
    emit editingChanged();
    emit cursorRectangleChanged();
    emit selectionChanged();
    update();
}

void DocumentView::restartBlink()
{
    // A cursor that moved shows at once, and blinks from there.
    m_cursorShown = true;
    if (isEditing())
        m_blink.start();
}

void DocumentView::keepCursorInView()
{
    if (!isEditing() || !m_typed.isValid() || m_typed.elapsed() > FollowTypingMs)
        return;
    const QRectF cursor = cursorRectangle();
    if (cursor.isEmpty())
        return;
    // Just far enough for the cursor to show with a line's room around it.
    const qreal room = cursor.height();
    if (cursor.top() < room)
        setContentY(m_contentY + cursor.top() - room);
    else if (cursor.bottom() > height() - room)
        setContentY(m_contentY + cursor.bottom() - height() + room);
    if (cursor.left() < room)
        setContentX(m_contentX + cursor.left() - room);
    else if (cursor.right() > width() - room)
        setContentX(m_contentX + cursor.right() - width() + room);
}

bool DocumentView::insertText(const QString &text)
{
    return m_session->insertText(text);
}

bool DocumentView::pressKey(int key, int modifiers)
{
    return m_session->pressKey(key, Qt::KeyboardModifiers(modifiers));
}

void DocumentView::undo()
{
    m_session->runCommand(".uno:Undo");
}

void DocumentView::redo()
{
    m_session->runCommand(".uno:Redo");
}

void DocumentView::toggleBold()
{
    m_session->runCommand(".uno:Bold");
}

void DocumentView::toggleItalic()
{
    m_session->runCommand(".uno:Italic");
}

void DocumentView::toggleUnderline()
{
    m_session->runCommand(".uno:Underline");
}

void DocumentView::copySelection()
{
    m_session->copySelection();
}

void DocumentView::cutSelection()
{
    m_session->cutSelection();
}

void DocumentView::paste()
{
    m_session->paste();
}

bool DocumentView::doubleTap(const QPointF &point)
{
    // The first tap of the two went to the kit as a click already.
    return m_session->clickAt(twipsAt(point), 2);
}

bool DocumentView::longPress(const QPointF &point)
{
    // The kit's word selection is a double click's: a click first, as a finger's first touch.
    const QPointF twips = twipsAt(point);
    return m_session->clickAt(twips, 1) && m_session->clickAt(twips, 2);
}

void DocumentView::moveSelectionStart(const QPointF &point)
{
    m_session->moveSelection(DocumentSession::SelectionStart, twipsAt(point));
}

void DocumentView::moveSelectionEnd(const QPointF &point)
{
    m_session->moveSelection(DocumentSession::SelectionFinish, twipsAt(point));
}

QVariant DocumentView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return isEditing();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return cursorRectangle();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeyDefault);
    // The text around the cursor is the kit's; the input method learns none of it.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return m_preedit.size();
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void DocumentView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isEditing()) {
        event->ignore();
        return;
    }
    // The text being composed is typed into the document at once and taken back as it changes,
    // so that it shows where it goes; the committed text then takes its place.
    int erase = m_preedit.size();
    // The input method may replace what lies just before the cursor (a corrected word).
    if (event->replacementLength() > 0 && event->replacementStart() < 0
        && event->replacementStart() + event->replacementLength() == 0)
        erase += event->replacementLength();
    for (int i = 0; i < erase; ++i)
        m_session->pressKey(Qt::Key_Backspace);
    m_session->insertText(event->commitString());
    m_preedit = event->preeditString();
    m_session->insertText(m_preedit);
    event->accept();
}

void registerTypes()
{
    qmlRegisterType<DocumentView>("Nimbra.Office.Viewer", 1, 0, "DocumentView");
    qmlRegisterType<SheetHeaders>("Nimbra.Office.Viewer", 1, 0, "SheetHeaders");
    qmlRegisterType<CellEditor>("Nimbra.Office.Viewer", 1, 0, "CellEditor");
}

} // namespace Viewer
