#include "documentview.h"

#include "basedocumentprovider.h"
#include "exportrun.h"
#include "kelpielink.h"
#include "pdfname.h"
#include "pdfsource.h"
#include "readingpositions.h"
#include "readmark.h"
#include "sparepool.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QStyleHints>
#include <QtQml>

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcViewer, "nimbra.office.viewer")
// What the worker says, its log lines included; off unless the logging rules ask for it.
Q_LOGGING_CATEGORY(lcWorkerMessages, "nimbra.office.viewer.worker", QtInfoMsg)

namespace Viewer {

namespace {

// The grey between pages and around them, in twips (the kit's own page offset).
constexpr int PageMargin = 284;

// A sheet is fitted at most at the width of an A4 page with its grey, so that its cells
// stay legible however far the used area reaches.
constexpr int SheetFitWidth = 11906 + 2 * PageMargin;
// The kit's left mouse button and Ctrl key modifier (its MOUSE_LEFT and KEY_MOD1).
constexpr int MouseLeftButton = 1;
constexpr int KeyModifierControl = 0x2000;
// How long after a tap the cursor's move (to a link's target) scrolls the view.
constexpr int FollowCursorMs = 3000;

// Zoom changes come in bursts during a pinch; tiles are asked for once it rests.
constexpr int ZoomSettleMs = 120;

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::PreferLocalFile);
}

QByteArray searchArguments(const QString &text, bool backward)
{
    const QJsonObject arguments {
            {QStringLiteral("SearchItem.SearchString"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("string")},
                          {QStringLiteral("value"), text}}},
            {QStringLiteral("SearchItem.Backward"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("boolean")},
                          {QStringLiteral("value"),
                           backward ? QStringLiteral("true") : QStringLiteral("false")}}},
            {QStringLiteral("SearchItem.Command"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("long")},
                          {QStringLiteral("value"), QStringLiteral("0")}}}};
    return QJsonDocument(arguments).toJson(QJsonDocument::Compact);
}

// "x, y, w, h; x, y, w, h" as the kit writes selections.
QVector<QRect> parseRectangles(const QString &text)
{
    QVector<QRect> rectangles;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QStringList fields = entry.split(QLatin1Char(','));
        if (fields.size() < 4)
            continue;
        const QRect rect(fields.at(0).trimmed().toInt(), fields.at(1).trimmed().toInt(),
                         fields.at(2).trimmed().toInt(), fields.at(3).trimmed().toInt());
        if (rect.width() > 0 && rect.height() > 0)
            rectangles.append(rect);
    }
    return rectangles;
}

} // namespace

DocumentView::DocumentView(QQuickItem *parent)
    : QQuickItem(parent)
    , m_scheduler(&m_cache, this)
{
    setFlag(ItemHasContents);
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setClip(true);
    m_planTimer.setSingleShot(true);
    connect(&m_planTimer, &QTimer::timeout, this, &DocumentView::planNow);
    // Whatever holds up the worker, the user gets a way out.
    m_loadSilence.setSingleShot(true);
    connect(&m_loadSilence, &QTimer::timeout, this, [this] {
        qCWarning(lcViewer, "The worker said nothing for %d ms while loading; giving it up",
                  m_loadTimeout);
        stopWorker();
        setStatus(Error, NotResponding);
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DocumentView::stopWorker);
}

DocumentView::~DocumentView()
{
    stopWorker();
}

QString DocumentView::defaultWorkerProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Kelpie");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef MIRELLE_BUILD_KELPIE
    return QStringLiteral(MIRELLE_BUILD_KELPIE);
#else
    return beside;
#endif
}

void DocumentView::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    // Made from C++, the item is complete at once; in QML it waits for componentComplete.
    if (isComponentComplete())
        start();
}

void DocumentView::componentComplete()
{
    QQuickItem::componentComplete();
    if (!m_source.isEmpty())
        start();
}

void DocumentView::setWorkerProgram(const QString &program)
{
    if (program == m_workerProgram)
        return;
    m_workerProgram = program;
    emit workerProgramChanged();
}

qint64 DocumentView::workerProcessId() const
{
    return m_link ? m_link->workerProcessId() : 0;
}

void DocumentView::setRememberPosition(bool remember)
{
    if (remember == m_rememberPosition)
        return;
    m_rememberPosition = remember;
    emit rememberPositionChanged();
}

void DocumentView::setLoadTimeout(int milliseconds)
{
    if (milliseconds == m_loadTimeout)
        return;
    m_loadTimeout = milliseconds;
    if (m_loadSilence.isActive())
        m_loadSilence.start(m_loadTimeout);
    emit loadTimeoutChanged();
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

void DocumentView::resetDocument()
{
    m_scheduler.forget();
    m_scheduler.schedule(TilePlan());
    m_cache.clear();
    m_pageRects.clear();
    m_partSizes.clear();
    m_partNames.clear();
    m_highlights.clear();
    m_errorDetail.clear();
    m_documentType = Text;
    m_currentPart = 0;
    m_currentPage = 0;
    m_progress = 0;
    m_zoom = 1;
    m_contentX = 0;
    m_contentY = 0;
    m_copyPending = false;
    m_isPdf = false;
    setBusy(false);
    emit progressChanged();
    emit documentTypeChanged();
    emit layoutChanged();
    emit currentPartChanged();
    emit currentPageChanged();
    emit zoomChanged();
    emit contentXChanged();
    emit contentYChanged();
    emit contentSizeChanged();
    emit highlightsChanged();
    emit tilesChanged();
    update();
}

void DocumentView::stopWorker()
{
    if (m_rememberPosition && m_status == Ready && !m_readingPath.isEmpty())
        ReadingPositions().remember(m_readingPath, {m_currentPage, m_zoom});
    m_readingPath.clear();
    if (m_pdf) {
        // Not at once: the source may be what called here, from one of its own answers. Its
        // thread ends when it goes, at the latest with the view.
        m_pdf->disconnect(this);
        m_pdf->deleteLater();
        m_pdf = nullptr;
    }
    m_passwordPending = false;
    if (!m_link)
        return;
    KelpieLink *link = m_link;
    m_link = nullptr;
    link->disconnect(this);
    // Closing the socket ends the worker. The link goes once it has reaped it, so nothing
    // here waits for the process; whatever is left at the end goes with the application.
    link->setParent(QCoreApplication::instance());
    const qint64 pid = link->workerProcessId();
    connect(link, &KelpieLink::workerFinished, this,
            [this, pid](int exitCode, QProcess::ExitStatus status) {
                emit workerEnded(pid, exitCode, status == QProcess::NormalExit);
            });
    connect(link, &KelpieLink::workerFinished, link, &QObject::deleteLater);
    if (!link->process() || link->process()->state() == QProcess::NotRunning)
        link->deleteLater();
    if (m_export) {
        // An export under way runs to its end, the view gone or not: the link stays open
        // until the worker has written the PDF, which then goes to its place.
        ExportRun *run = m_export;
        m_export = nullptr;
        run->setParent(link);
        connect(link, &KelpieLink::saveAsStatus, run,
                [link, run](const LoEvent::PayloadSaveAsStatus &status) {
                    run->finish(status.status);
                    run->deleteLater();
                    link->close();
                });
        setBusy(false);
    } else {
        link->close();
    }
    emit workerProcessIdChanged();
}

void DocumentView::close()
{
    stopWorker();
    resetDocument();
    setStatus(Null);
}

void DocumentView::reopen()
{
    start();
}

void DocumentView::start()
{
    stopWorker();
    resetDocument();
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    const QString path = localPath(m_source);
    if (!QFileInfo::exists(path)) {
        setStatus(Error, FileMissing);
        return;
    }
    // The kit takes an empty file for an empty text of one blank page, or for a damaged one,
    // by its name; either way the user would not learn that the file holds nothing.
    if (QFileInfo(path).size() == 0) {
        setStatus(Error, Empty);
        return;
    }
    setStatus(Loading);
    if (PdfSource::isPdf(path)) {
        startPdf(path);
        return;
    }

    const QString program = m_workerProgram.isEmpty() ? defaultWorkerProgram() : m_workerProgram;
    // A spare worker has its office up already: the document is all that is left to load.
    SparePool *spares = SparePool::current();
    KelpieLink *spare = spares ? spares->take(program) : nullptr;
    m_link = spare ? spare : new KelpieLink(this);
    m_link->setParent(this);
    KelpieLink *link = m_link;
    m_loadSilence.start(m_loadTimeout);
    m_passwordQuestions = 0;
    m_passwordPending = false;
    connect(link, &KelpieLink::messageReceived, this, [this](const LoEvent::Message &message) {
        qCDebug(lcWorkerMessages).noquote() << LoEvent::describe(message);
        // The user may take as long as they like over a password; the worker's log lines
        // meanwhile do not start the clock again.
        if (m_status == Loading && !m_passwordPending)
            m_loadSilence.start(m_loadTimeout);
    });
    connect(link, &KelpieLink::passwordRequested, this, &DocumentView::onPasswordRequested);
    connect(link, &KelpieLink::failed, this, [this](const QString &why) {
        m_errorDetail = why;
        stopWorker();
        setStatus(Error, UnknownError);
    });
    connect(link, &KelpieLink::loadProgress, this, [this](int percent) {
        m_progress = qBound(0, percent, 100) / 100.0;
        emit progressChanged();
    });
    connect(link, &KelpieLink::documentType, this, [this](int type) {
        m_documentType = type >= Text && type <= Other ? DocumentType(type) : Other;
        emit documentTypeChanged();
    });
    connect(link, &KelpieLink::pageRectangles, this,
            [this](const QList<QRect> &rectangles) { m_pageRects = rectangles; });
    connect(link, &KelpieLink::pageCount, this, [this](int count) {
        const int parts = qBound(0, count, 10000);
        m_partSizes.fill(QSize(), parts);
        m_partNames = QVector<QString>(parts).toList();
    });
    connect(link, &KelpieLink::pageSize, this, [this](const LoEvent::PayloadPageSize &size) {
        if (size.pageIndex >= 0 && size.pageIndex < m_partSizes.size())
            m_partSizes[size.pageIndex] = size.size;
    });
    connect(link, &KelpieLink::pageName, this, [this](const LoEvent::PayloadPageName &name) {
        if (name.pageIndex >= 0 && name.pageIndex < m_partNames.size())
            m_partNames[name.pageIndex] = name.name;
    });
    connect(link, &KelpieLink::loadStatus, this, [this](bool ok) {
        if (ok)
            onLoaded();
        else
            failWithCode(BaseDocumentProvider::UnknownError);
    });
    connect(link, &KelpieLink::error, this, &DocumentView::failWithCode);
    connect(link, &KelpieLink::newTile, this,
            [this](const LoEvent::PayloadNewTile &tile, const QImage &image) {
                onTile(image, tile.pageIndex, tile.rect, tile.zoom);
            });
    connect(link, &KelpieLink::callbackEvent, this, &DocumentView::onCallback);
    connect(link, &KelpieLink::textSelection, this, &DocumentView::copyToClipboard);
    connect(link, &KelpieLink::saveAsStatus, this,
            [this](const LoEvent::PayloadSaveAsStatus &status) {
                if (!m_export)
                    return;
                std::unique_ptr<ExportRun> run(m_export);
                m_export = nullptr;
                const bool ok = run->finish(status.status);
                setBusy(false);
                emit exportFinished(ok, run->target());
            });
    connect(link, &KelpieLink::workerFinished, this, [this](int, QProcess::ExitStatus) {
        if (m_status == Null)
            return;
        m_scheduler.forget();
        if (m_export) {
            // It will not answer any more.
            const QString target = m_export->target();
            delete m_export;
            m_export = nullptr;
            setBusy(false);
            emit exportFinished(false, target);
        }
        stopWorker();
        if (m_status != Error)
            setStatus(Error, WorkerStopped);
    });
    // The worker and the kit read the document as a URL: as a plain path, a name with "#",
    // "?" or "%" in it would name another file.
    const QString document = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (spare)
        link->loadDocument(document);
    else
        link->start(program, document);
    emit workerProcessIdChanged();
}

void DocumentView::onPasswordRequested(int kind)
{
    if (!m_link || m_status != Loading)
        return;
    if (kind == LoEvent::PasswordToModify) {
        m_link->cancelPassword();
        return;
    }
    ++m_passwordQuestions;
    if (m_passwordQuestions > PasswordAttempts) {
        // The kit asks until it is told there is none; the load then ends in Protected.
        m_link->cancelPassword();
        return;
    }
    m_passwordPending = true;
    m_loadSilence.stop();
    emit passwordRequested(m_passwordQuestions > 1, PasswordAttempts - m_passwordQuestions + 1);
}

void DocumentView::providePassword(const QString &password)
{
    if (m_pdf) {
        if (m_passwordPending)
            m_pdf->unlock(password);
        return;
    }
    if (takePasswordQuestion())
        m_link->sendPassword(password);
}

void DocumentView::cancelPassword()
{
    if (m_pdf) {
        // Poppler has no question waiting to be told "none": the view gives up itself.
        if (m_passwordPending) {
            setStatus(Error, Protected);
            stopWorker();
        }
        return;
    }
    if (takePasswordQuestion())
        m_link->cancelPassword();
}

bool DocumentView::takePasswordQuestion()
{
    if (!m_link || !m_passwordPending)
        return false;
    m_passwordPending = false;
    m_loadSilence.start(m_loadTimeout);
    return true;
}

void DocumentView::failWithCode(int code)
{
    if (m_status == Error)
        return;
    ErrorKind kind = UnknownError;
    switch (code) {
    case BaseDocumentProvider::FileNotFound:
    case BaseDocumentProvider::EmptyUrl:
        kind = FileMissing;
        break;
    case BaseDocumentProvider::UnsupportedFileType:
    case BaseDocumentProvider::CorruptedDocument:
        kind = Damaged;
        break;
    case BaseDocumentProvider::PasswordProtected:
        kind = Protected;
        break;
    default:
        break;
    }
    m_errorDetail.clear();
    setStatus(Error, kind);
    // A document that failed keeps no worker: nothing of it is of use any more.
    stopWorker();
}

void DocumentView::setStatus(Status status, ErrorKind error)
{
    if (status == m_status && error == m_error)
        return;
    m_status = status;
    m_error = status == Error ? error : NoError;
    if (status != Loading)
        m_loadSilence.stop();
    emit statusChanged();
}

QString DocumentView::errorString() const
{
    switch (m_error) {
    case NoError:
        return QString();
    case FileMissing:
        return qtTrId("mirelle-vw-error_missing");
    case Damaged:
        return qtTrId("mirelle-vw-error_damaged");
    case Protected:
        return qtTrId("mirelle-vw-error_protected");
    case WorkerStopped:
        return qtTrId("mirelle-vw-error_stopped");
    case NotResponding:
        return qtTrId("mirelle-vw-error_not_responding");
    case Empty:
        return qtTrId("mirelle-vw-error_empty");
    case UnknownError:
        break;
    }
    // The link says in its own words why no worker could be reached (a socket path too long
    // for the temporary folder, say), which is of more use than no reason at all.
    if (!m_errorDetail.isEmpty())
        return m_errorDetail;
    return qtTrId("mirelle-vw-error_unknown");
}

void DocumentView::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void DocumentView::onLoaded()
{
    if (!m_partSizes.isEmpty()) {
        // The worker leaves the office on the last part after describing them all.
        m_currentPart = 0;
        m_link->setPart(0);
    }
    emit layoutChanged();
    emit currentPartChanged();
    relayout();
    m_readingPath = localPath(m_source);
    if (m_rememberPosition)
        restorePosition();
    markRead(m_readingPath);
    setStatus(Ready);
}

void DocumentView::restorePosition()
{
    const std::optional<ReadingPosition> left = ReadingPositions().find(m_readingPath);
    if (!left)
        return;
    // Not through zoomAt: nothing is shown yet to keep in place or to wait for.
    m_zoom = qBound(MinimumZoom, left->zoom, MaximumZoom);
    emit zoomChanged();
    const int page = qBound(1, left->page, std::max(1, pageCount()));
    goToPage(page);
    // A page lower than the view is centred, so that the page named current, the one at the
    // middle of the view, is the page left.
    if (m_partSizes.isEmpty() && m_currentPage != page && page <= m_pageRects.size())
        setContentY((m_pageRects.at(page - 1).center().y() - bounds().top()) * logicalScale()
                    - height() / 2);
    relayout();
}

int DocumentView::pageCount() const
{
    return m_partSizes.isEmpty() ? m_pageRects.size() : m_partSizes.size();
}

void DocumentView::setCurrentPart(int part)
{
    if (m_partSizes.isEmpty() || part < 0 || part >= m_partSizes.size() || part == m_currentPart)
        return;
    m_currentPart = part;
    if (m_link)
        m_link->setPart(part);
    m_highlights.clear();
    emit highlightsChanged();
    emit currentPartChanged();
    m_contentX = 0;
    m_contentY = 0;
    emit contentXChanged();
    emit contentYChanged();
    relayout();
}

QList<QRect> DocumentView::pages() const
{
    if (m_partSizes.isEmpty())
        return m_pageRects;
    const QSize size = m_partSizes.value(m_currentPart);
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    return {QRect(QPoint(0, 0), size)};
}

QRect DocumentView::bounds() const
{
    const QList<QRect> all = pages();
    if (all.isEmpty())
        return QRect();
    QRect united;
    for (const QRect &page : all)
        united |= page;
    if (m_partSizes.isEmpty()) {
        // The kit places pages at an offset of its own; the same grey on the far side.
        return QRect(QPoint(0, 0),
                     QPoint(united.right() + std::max(0, united.left()),
                            united.bottom() + std::max(0, united.top())));
    }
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
    const int fitted = m_documentType == Spreadsheet ? std::min(area.width(), SheetFitWidth)
                                                     : area.width();
    return itemWidth / fitted * m_zoom;
}

double DocumentView::deviceScale() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return logicalScale() * ratio;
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
    // Narrower than the item (zoomed out): centred.
    return std::max<qreal>(0, (width() - contentWidth()) / 2);
}

qreal DocumentView::offsetY() const
{
    // Lower than the item (a slide, a short page zoomed out): centred too. A sheet is a grid
    // read from its top left corner, so it stays at the top.
    if (m_documentType == Spreadsheet)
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
    const qreal left = std::max<qreal>(0, (itemSize.width() - area.width() * scale) / 2);
    const qreal top = m_documentType == Spreadsheet
            ? 0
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
    zoomAt(zoom, QPointF(width() / 2, height() / 2));
}

void DocumentView::zoomAt(qreal zoom, const QPointF &point)
{
    zoom = qBound(MinimumZoom, zoom, MaximumZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    const QPointF anchor = twipsAt(point);
    m_zoom = zoom;
    emit zoomChanged();
    emit contentSizeChanged();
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
    if (!m_partSizes.isEmpty()) {
        page = m_currentPart + 1;
    } else if (!m_pageRects.isEmpty()) {
        const qreal middle = twipsAt(QPointF(width() / 2, height() / 2)).y();
        page = 1;
        for (int i = 0; i < m_pageRects.size(); ++i) {
            // A page counts from the gap above it on.
            if (m_pageRects.at(i).top() - PageMargin <= middle)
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
    if (!m_partSizes.isEmpty()) {
        setCurrentPart(page - 1);
        return;
    }
    const QRect area = bounds();
    setContentY((m_pageRects.at(page - 1).top() - area.top() - PageMargin / 2) * logicalScale());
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
    if (m_status != Ready && m_status != Loading)
        return;
    if ((!m_link && !m_pdf) || pages().isEmpty() || width() <= 0 || height() <= 0)
        return;
    const TileGrid grid(deviceScale());
    m_scheduler.schedule(
            planTiles(grid, m_partSizes.isEmpty() ? 0 : m_currentPart, viewportTwips(), pages()));
    updateComplete();
    emit tilesChanged();
    update();
}

void DocumentView::updateComplete()
{
    // Until the plan for the view as it is now is made, nothing is known to be covered.
    bool complete = m_status == Ready && !m_planTimer.isActive();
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
    if (m_status != Ready || pages().isEmpty())
        return false;
    const TilePlan plan = planTiles(TileGrid(deviceScale()),
                                    m_partSizes.isEmpty() ? 0 : m_currentPart, viewportTwips(),
                                    pages(), 0);
    return std::all_of(plan.visible.begin(), plan.visible.end(),
                       [this](const TileKey &key) { return m_cache.contains(key); });
}

namespace {

LoEvent::PayloadMakeTile tileRequest(const TileKey &key, const QRect &twips, double scale)
{
    LoEvent::PayloadMakeTile request;
    request.pageIndex = key.part;
    request.rect = twips;
    request.canvasSize = QSize(TileSize, TileSize);
    request.zoom = scale;
    request.renderRequest = LoEvent::Visible;
    return request;
}

} // namespace

void DocumentView::requestTile(const TileKey &key, const QRect &twips, double scale)
{
    if (m_link)
        m_link->makeTile(tileRequest(key, twips, scale));
    else if (m_pdf)
        m_pdf->requestTile(twips, scale);
}

void DocumentView::withdrawTile(const TileKey &key, const QRect &twips, double scale)
{
    // A withdrawal names its request by the same record.
    if (m_link)
        m_link->stopRender(tileRequest(key, twips, scale));
    else if (m_pdf)
        m_pdf->withdrawTile(twips, scale);
}

void DocumentView::withdrawAll()
{
    if (m_link)
        m_link->clearTasks();
    else if (m_pdf)
        m_pdf->withdrawAll();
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
    update();
}

void DocumentView::onCallback(int type, const QByteArray &payload)
{
    switch (type) {
    case LOK_CALLBACK_INVALIDATE_TILES: {
        const int part = m_partSizes.isEmpty() ? 0 : m_currentPart;
        const Invalidation change = parseInvalidation(payload, part);
        if (!change.valid)
            return;
        m_scheduler.invalidate(change.part, change.everything ? QRect() : change.twips);
        updateComplete();
        emit tilesChanged();
        update();
        break;
    }
    case LOK_CALLBACK_SEARCH_RESULT_SELECTION:
        onSearchResult(payload);
        break;
    case LOK_CALLBACK_HYPERLINK_CLICKED: {
        // A plain URL, or an object with it as "url".
        QString url = QString::fromUtf8(payload.trimmed());
        if (url.startsWith(QLatin1Char('{')))
            url = QJsonDocument::fromJson(payload).object().value(QStringLiteral("url")).toString();
        if (!url.isEmpty())
            emit linkClicked(url);
        break;
    }
    case LOK_CALLBACK_INVALIDATE_VISIBLE_CURSOR:
        followCursor(payload);
        break;
    case LOK_CALLBACK_UNO_COMMAND_RESULT:
        if (payload.contains("\".uno:SelectAll\""))
            requestSelectedText();
        break;
    case LOK_CALLBACK_SEARCH_NOT_FOUND:
        m_highlights.clear();
        emit highlightsChanged();
        update();
        emit findFinished(false);
        break;
    case LOK_CALLBACK_SET_PART: {
        bool ok = false;
        const int part = payload.trimmed().toInt(&ok);
        if (ok && !m_partSizes.isEmpty() && part != m_currentPart && part >= 0
            && part < m_partSizes.size()) {
            m_currentPart = part;
            emit currentPartChanged();
            relayout();
        }
        break;
    }
    default:
        break;
    }
}

void DocumentView::onSearchResult(const QByteArray &payload)
{
    const QJsonObject result = QJsonDocument::fromJson(payload).object();
    const QJsonArray selections = result.value(QStringLiteral("searchResultSelection")).toArray();
    QVector<QRect> rectangles;
    int part = m_currentPart;
    for (const QJsonValue &selection : selections) {
        const QJsonObject entry = selection.toObject();
        part = entry.value(QStringLiteral("part")).toVariant().toInt();
        rectangles += parseRectangles(entry.value(QStringLiteral("rectangles")).toString());
    }
    showSearchHit(rectangles, part);
}

void DocumentView::showSearchHit(const QVector<QRect> &rectangles, int part)
{
    if (rectangles.isEmpty()) {
        emit findFinished(false);
        return;
    }
    if (!m_partSizes.isEmpty())
        setCurrentPart(part);
    m_highlights = rectangles;
    m_highlightPart = m_partSizes.isEmpty() ? 0 : part;
    emit highlightsChanged();
    // The hit a third down the screen, centred across when the page is wider than the view.
    const QRect hit = rectangles.first();
    const QRect area = bounds();
    const double scale = logicalScale();
    setContentY((hit.center().y() - area.top()) * scale - height() / 3);
    setContentX((hit.center().x() - area.left()) * scale - width() / 2);
    update();
    emit findFinished(true);
}

QVariantList DocumentView::highlights() const
{
    QVariantList list;
    if (m_highlightPart != (m_partSizes.isEmpty() ? 0 : m_currentPart))
        return list;
    const double scale = logicalScale();
    for (const QRect &rect : m_highlights)
        list.append(QRectF(pointAt(rect.topLeft()),
                           QSizeF(rect.width() * scale, rect.height() * scale)));
    return list;
}

void DocumentView::findText(const QString &text, bool backward)
{
    if ((!m_link && !m_pdf) || m_status != Ready || text.isEmpty()) {
        emit findFinished(false);
        return;
    }
    if (m_pdf) {
        m_pdf->find(text, backward, std::max(0, m_currentPage - 1));
        return;
    }
    m_link->postUnoCommand(".uno:ExecuteSearch", searchArguments(text, backward), false);
}

void DocumentView::tap(const QPointF &point)
{
    // Only text: a click selects a cell or a shape in the other kinds, with frames and
    // handles a reader has no use for.
    if (!m_link || m_status != Ready || m_documentType != Text)
        return;
    const QPointF twips = twipsAt(point);
    LoEvent::PayloadMouseEvent event;
    event.x = qRound(twips.x());
    event.y = qRound(twips.y());
    event.count = 1;
    event.buttons = MouseLeftButton;
    // The office follows a link on a plain click only in a read-only document, otherwise on
    // Ctrl and a click; with Ctrl it follows it either way.
    event.modifier = KeyModifierControl;
    for (const int type : {LOK_MOUSEEVENT_MOUSEBUTTONDOWN, LOK_MOUSEEVENT_MOUSEBUTTONUP}) {
        event.type = type;
        m_link->postMouseEvent(event);
    }
    m_tapped.start();
}

void DocumentView::followCursor(const QByteArray &payload)
{
    if (!m_tapped.isValid() || m_tapped.elapsed() > FollowCursorMs || !m_partSizes.isEmpty())
        return;
    // "x, y, width, height", or that as the "rectangle" of an object.
    QString text = QString::fromUtf8(payload);
    if (payload.trimmed().startsWith('{'))
        text = QJsonDocument::fromJson(payload).object().value(QStringLiteral("rectangle")).toString();
    // A cursor is a rectangle of no width.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return;
    bool xOk = false;
    bool yOk = false;
    const QPointF cursor(fields.at(0).trimmed().toInt(&xOk), fields.at(1).trimmed().toInt(&yOk));
    if (!xOk || !yOk || viewportTwips().contains(cursor))
        return;
    m_tapped.invalidate();
    // The target near the top of the view, as a page turned to.
    const QRect area = bounds();
    setContentY((cursor.y() - area.top()) * logicalScale() - height() / 10);
}

void DocumentView::copyAll()
{
    if (m_pdf && m_status == Ready) {
        m_pdf->extractText();
        return;
    }
    if (!m_link || m_status != Ready)
        return;
    // The office selects asynchronously; the text is asked for once it reports the command
    // done, or after a while in any case.
    m_copyPending = true;
    m_link->postUnoCommand(".uno:SelectAll", QByteArray(), true);
    QTimer::singleShot(3000, this, &DocumentView::requestSelectedText);
}

void DocumentView::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    emit textCopied(text.size());
}

void DocumentView::requestSelectedText()
{
    if (!m_copyPending || !m_link)
        return;
    m_copyPending = false;
    m_link->getTextSelection(QStringLiteral("text/plain;charset=utf-8"));
}

void DocumentView::exportPdf(const QString &target)
{
    // A PDF is one already.
    if (!m_link || m_status != Ready || m_busy) {
        emit exportFinished(false, QString());
        return;
    }
    const QString document = localPath(m_source);
    QString path = target.startsWith(QLatin1String("file:")) ? QUrl(target).toLocalFile() : target;
    if (path.isEmpty())
        path = QFileInfo(document).absolutePath();
    const bool folder = QFileInfo(path).isDir();
    if (folder)
        path = freePdfPath(path, document);
    auto run = std::make_unique<ExportRun>(path, folder ? document : QString(), this);
    if (!run->isValid()) {
        emit exportFinished(false, path);
        return;
    }
    m_export = run.release();
    setBusy(true);
    m_link->saveAs(QUrl::fromLocalFile(m_export->workingPath()).toString(QUrl::FullyEncoded),
                   QStringLiteral("pdf"), QString());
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
    const QPointF centre(width() / 2, height() / 2);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(m_zoom * 1.25, centre);
        break;
    case Qt::Key_Minus:
        zoomAt(m_zoom / 1.25, centre);
        break;
    case Qt::Key_0:
        zoomAt(1, centre);
        break;
    case Qt::Key_Down:
        setContentY(m_contentY + height() / 10);
        break;
    case Qt::Key_Up:
        setContentY(m_contentY - height() / 10);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        if (m_partSizes.isEmpty())
            setContentY(m_contentY + height() * 0.9);
        else
            setCurrentPart(m_currentPart + 1);
        break;
    case Qt::Key_PageUp:
        if (m_partSizes.isEmpty())
            setContentY(m_contentY - height() * 0.9);
        else
            setCurrentPart(m_currentPart - 1);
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
        zoomAt(m_zoom < 1.5 ? 2.0 : 1.0, event->localPos());
    event->accept();
}

void DocumentView::releaseResources()
{
    // The window's scene graph is going; the nodes go with it, the records must too.
    m_drawn.clear();
}

namespace {

void deleteChildren(QSGNode *layer)
{
    while (QSGNode *child = layer->firstChild()) {
        layer->removeChildNode(child);
        delete child;
    }
}

} // namespace

QSGNode *DocumentView::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Three layers: page backgrounds, tiles, search highlights. Backgrounds and highlights
    // are a few rectangles made afresh each frame; tile nodes and their textures live on
    // while their tile is drawn.
    QSGNode *root = oldNode;
    if (!root) {
        root = new QSGNode;
        for (int i = 0; i < 3; ++i)
            root->appendChildNode(new QSGNode);
    }
    QSGNode *pageLayer = root->childAtIndex(0);
    QSGNode *tileLayer = root->childAtIndex(1);
    QSGNode *highlightLayer = root->childAtIndex(2);
    deleteChildren(pageLayer);
    deleteChildren(highlightLayer);
    tileLayer->removeAllChildNodes();

    const double scale = logicalScale();
    const int part = m_partSizes.isEmpty() ? 0 : m_currentPart;
    if (scale <= 0 || !window()) {
        for (const Drawn &gone : qAsConst(m_drawn))
            delete gone.node;
        m_drawn.clear();
        return root;
    }
    const QRectF visible = viewportTwips();
    const QRectF itemRect(0, 0, width(), height());
    auto toItem = [&](const QRectF &twips) {
        return QRectF(pointAt(twips.topLeft()), twips.size() * scale);
    };

    for (const QRect &page : pages()) {
        const QRectF onScreen = toItem(page) & itemRect;
        if (!onScreen.isEmpty())
            pageLayer->appendChildNode(new QSGSimpleRectNode(onScreen, Qt::white));
    }

    // Other zooms' tiles first, farthest from the current scale at the bottom, so the
    // sharpest pixels at hand end up on top and nothing shows blank while new ones come.
    const TileGrid current(deviceScale());
    struct Candidate
    {
        TileKey key;
        double distance;
    };
    QVector<Candidate> candidates;
    const QVector<TileKey> keys = m_cache.keys();
    for (const TileKey &key : keys) {
        if (key.part != part)
            continue;
        const TileGrid grid = TileGrid::fromKey(key);
        if (!QRectF(grid.twipRect(key)).intersects(visible))
            continue;
        const double distance = key.scaleBits == current.scaleBits()
                ? -1.0
                : std::abs(std::log(grid.scale() / current.scale()));
        candidates.append({key, distance});
    }
    std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const Candidate &a, const Candidate &b) { return a.distance > b.distance; });

    QHash<TileKey, Drawn> drawn;
    for (const Candidate &candidate : qAsConst(candidates)) {
        const QImage image = m_cache.image(candidate.key);
        Drawn record = m_drawn.take(candidate.key);
        if (!record.node || record.imageKey != image.cacheKey()) {
            delete record.node;
            record.node = new QSGSimpleTextureNode;
            record.node->setOwnsTexture(true);
            record.node->setFiltering(QSGTexture::Linear);
            record.node->setTexture(window()->createTextureFromImage(image));
            record.imageKey = image.cacheKey();
        }
        const QRect twips = TileGrid::fromKey(candidate.key).twipRect(candidate.key);
        // Tile edges in item pixels, snapped so neighbours meet without a seam.
        const QPointF topLeft = pointAt(twips.topLeft());
        const QPointF bottomRight = pointAt(QPointF(twips.right() + 1, twips.bottom() + 1));
        record.node->setRect(QRectF(topLeft, bottomRight));
        tileLayer->appendChildNode(record.node);
        drawn.insert(candidate.key, record);
        m_cache.touch(candidate.key);
    }
    for (const Drawn &gone : qAsConst(m_drawn))
        delete gone.node;
    m_drawn = drawn;

    if (m_highlightPart == part) {
        for (const QRect &rect : qAsConst(m_highlights)) {
            const QRectF onScreen = toItem(rect) & itemRect;
            if (!onScreen.isEmpty())
                highlightLayer->appendChildNode(
                        new QSGSimpleRectNode(onScreen, QColor(255, 200, 0, 110)));
        }
    }
    return root;
}

// A PDF: Poppler in place of the worker, answering the same tile requests.

void DocumentView::startPdf(const QString &path)
{
    m_isPdf = true;
    emit documentTypeChanged();
    m_pdf = new PdfSource(path, this);
    connect(m_pdf, &PdfSource::loaded, this, [this](const QList<QRect> &pages) {
        m_passwordPending = false;
        m_pageRects = pages;
        m_progress = 1;
        emit progressChanged();
        onLoaded();
    });
    connect(m_pdf, &PdfSource::passwordNeeded, this, [this](bool wrong) {
        m_passwordPending = true;
        // Poppler is asked again for as long as the user tries: no count of tries left.
        emit passwordRequested(wrong, 0);
    });
    connect(m_pdf, &PdfSource::failed, this, [this] {
        setStatus(Error, Damaged);
        stopWorker();
    });
    connect(m_pdf, &PdfSource::tilePainted, this,
            [this](const QImage &image, const QRect &twips, double scale) {
                onTile(image, 0, twips, scale);
            });
    connect(m_pdf, &PdfSource::found, this, [this](int, const QVector<QRect> &twips) {
        // Not found clears the last hit, as the office's answer does.
        if (twips.isEmpty()) {
            m_highlights.clear();
            emit highlightsChanged();
            update();
        }
        showSearchHit(twips, 0);
    });
    connect(m_pdf, &PdfSource::textExtracted, this, &DocumentView::copyToClipboard);
}

void registerTypes()
{
    qmlRegisterType<DocumentView>("Nimbra.Office.Viewer", 1, 0, "DocumentView");
}

} // namespace Viewer
