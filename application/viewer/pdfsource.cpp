#include "pdfsource.h"

#include "tilegrid.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPainter>
#include <QScopeGuard>

#include <poppler-qt5.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPdf, "mirelle.viewer.pdf", QtWarningMsg)

namespace Viewer {

namespace {

// The office's page offset and gap for text documents, so both kinds scroll alike.
constexpr int PageMargin = 284;
constexpr int TwipsPerPoint = 20;
constexpr double TwipsPerInch = 1440;
// Most tiles along a side painted in one call of Poppler, as the worker paints its blocks.
constexpr int BlockSide = 4;

// Poppler's last word on the file this thread reads, the cause of a failure.
thread_local QString lastPopplerMessage;

// Poppler writes what it finds wrong in a file to stderr unless told otherwise.
void popplerMessage(const QString &message, const QVariant &)
{
    lastPopplerMessage = message;
    qCDebug(lcPdf) << "Poppler:" << message;
}

QRect toTwips(const QRectF &points, const QRect &page)
{
    return QRect(page.left() + qRound(points.left() * TwipsPerPoint),
                 page.top() + qRound(points.top() * TwipsPerPoint),
                 std::max(1, qRound(points.width() * TwipsPerPoint)),
                 std::max(1, qRound(points.height() * TwipsPerPoint)));
}

} // namespace

PdfSource::PdfSource(const QString &path, QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<QList<QRect>>();
    qRegisterMetaType<QVector<QRect>>();
    static const bool quiet = (Poppler::setDebugErrorFunction(popplerMessage, QVariant()), true);
    Q_UNUSED(quiet);
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("pdf"));
    post([this, path] { load(path); });
    m_thread->start();
}

PdfSource::~PdfSource()
{
    {
        QMutexLocker locker(&m_lock);
        m_stopping = true;
        m_tasks.clear();
        m_tiles.clear();
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

bool PdfSource::isPdf(const QString &path)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return true;
    // A look at the start must not count as a read of the file (its access time is the
    // list's "last read"), nor wait on a name that leads to a pipe.
    const QByteArray name = QFile::encodeName(path);
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.constData(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(name.constData(), flags);
    if (fd < 0)
        return false;
    char start[1024];
    struct stat status;
    const ssize_t read = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
            ? ::read(fd, start, sizeof start)
            : -1;
    ::close(fd);
    return read > 0 && QByteArray::fromRawData(start, int(read)).contains("%PDF-");
}

QList<QRect> PdfSource::layOut(const QVector<QSizeF> &sizes)
{
    int widest = 0;
    for (const QSizeF &size : sizes)
        widest = std::max(widest, qRound(size.width() * TwipsPerPoint));
    QList<QRect> pages;
    int top = PageMargin;
    for (const QSizeF &size : sizes) {
        const QSize twips(qRound(size.width() * TwipsPerPoint),
                          qRound(size.height() * TwipsPerPoint));
        pages.append(QRect(QPoint(PageMargin + (widest - twips.width()) / 2, top), twips));
        top += twips.height() + PageMargin;
    }
    return pages;
}

void PdfSource::deliver(std::function<void()> answer)
{
    bool first = false;
    {
        QMutexLocker locker(&m_lock);
        first = m_answers.empty();
        m_answers.push_back(std::move(answer));
    }
    // A call of the source's own, so that nothing reaches a view after the source is gone;
    // the answers themselves pass through the lock, where ThreadSanitizer sees the hand-off.
    if (first)
        QMetaObject::invokeMethod(this, "answer", Qt::QueuedConnection);
}

void PdfSource::answer()
{
    std::deque<std::function<void()>> answers;
    {
        QMutexLocker locker(&m_lock);
        answers.swap(m_answers);
    }
    for (const std::function<void()> &emitting : answers)
        emitting();
}

bool PdfSource::isStopping()
{
    QMutexLocker locker(&m_lock);
    return m_stopping;
}

void PdfSource::post(std::function<void()> task)
{
    QMutexLocker locker(&m_lock);
    m_tasks.push_back(std::move(task));
    m_wake.wakeOne();
}

void PdfSource::unlock(const QString &password)
{
    // Poppler reads the older encryptions' passwords as Latin-1, AES-256's as UTF-8.
    QByteArray utf8 = password.toUtf8();
    QByteArray latin1 = password.toLatin1();
    post([this, utf8 = std::move(utf8), latin1 = std::move(latin1)]() mutable {
        const auto forget = qScopeGuard([&] {
            utf8.fill('\0');
            latin1.fill('\0');
        });
        if (!m_document || !m_document->isLocked())
            return;
        // Poppler's unlock() answers whether the document is still locked.
        bool open = !m_document->unlock(utf8, utf8);
        if (!open && latin1 != utf8)
            open = !m_document->unlock(latin1, latin1);
        if (open)
            opened();
        else
            deliver([this] { emit passwordNeeded(true); });
    });
}

void PdfSource::requestTile(const QRect &twips, double scale)
{
    QMutexLocker locker(&m_lock);
    m_tiles.push_back({twips, scale});
    m_wake.wakeOne();
}

void PdfSource::withdrawTile(const QRect &twips, double scale)
{
    QMutexLocker locker(&m_lock);
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [&](const TileJob &job) {
        return job.twips == twips && job.scale == scale;
    });
    if (it != m_tiles.end())
        m_tiles.erase(it);
}

void PdfSource::withdrawAll()
{
    QMutexLocker locker(&m_lock);
    m_tiles.clear();
}

void PdfSource::find(const QString &text, bool backward, int fromPage)
{
    post([this, text, backward, fromPage] { search(text, backward, fromPage); });
}

void PdfSource::extractText()
{
    post([this] {
        QStringList pages;
        // A long document's text is given up as soon as the source goes.
        for (int i = 0; m_document && i < m_pages.size() && !isStopping(); ++i) {
            const std::unique_ptr<Poppler::Page> page(m_document->page(i));
            if (page)
                pages.append(page->text(QRectF()));
        }
        const QString text = pages.join(QLatin1Char('\n'));
        deliver([this, text] { emit textExtracted(text); });
    });
}

void PdfSource::run()
{
    for (;;) {
        std::function<void()> task;
        std::vector<TileJob> block;
        {
            QMutexLocker locker(&m_lock);
            while (!m_stopping && m_tasks.empty() && m_tiles.empty())
                m_wake.wait(&m_lock);
            if (m_stopping)
                break;
            if (!m_tasks.empty()) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else {
                block = takeBlock();
            }
        }
        if (task) {
            task();
            continue;
        }
        // Poppler sets up a painter and its glyphs afresh for every call: one call for the
        // whole block, cut into tiles, costs little more than one for a tile.
        QRect area;
        for (const TileJob &job : block)
            area |= pixelsOf(job);
        const QImage painted = paint(area, block.front().scale);
        for (const TileJob &job : block) {
            const QImage image = painted.copy(pixelsOf(job).translated(-area.topLeft()));
            deliver([this, image, job] { emit tilePainted(image, job.twips, job.scale); });
        }
    }
    m_document.reset();
}

void PdfSource::load(const QString &path)
{
    lastPopplerMessage.clear();
    m_document.reset(Poppler::Document::load(path));
    if (!m_document) {
        qCWarning(lcPdf) << "Poppler cannot read" << path << ":" << lastPopplerMessage;
        deliver([this] { emit failed(); });
        return;
    }
    if (m_document->isLocked()) {
        deliver([this] { emit passwordNeeded(false); });
        return;
    }
    opened();
}

void PdfSource::opened()
{
    m_document->setRenderHint(Poppler::Document::Antialiasing);
    m_document->setRenderHint(Poppler::Document::TextAntialiasing);
    QVector<QSizeF> sizes;
    const int count = m_document->numPages();
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Poppler::Page> page(m_document->page(i));
        const QSizeF size = page ? page->pageSizeF() : QSizeF();
        if (size.width() <= 0 || size.height() <= 0)
            break;
        sizes.append(size);
    }
    if (sizes.isEmpty() || sizes.size() != count) {
        qCWarning(lcPdf) << "A PDF of" << count << "pages whose page" << sizes.size() + 1
                         << "cannot be read";
        m_document.reset();
        deliver([this] { emit failed(); });
        return;
    }
    m_pages = layOut(sizes);
    const QList<QRect> pages = m_pages;
    deliver([this, pages] { emit loaded(pages); });
}

std::vector<PdfSource::TileJob> PdfSource::takeBlock()
{
    // The first in line, and those waiting for cells of its block on the same grid, in the
    // order they wait.
    const TileJob first = m_tiles.front();
    m_tiles.pop_front();
    const QPoint cell = cellOf(first);
    const QPoint corner(cell.x() - cell.x() % BlockSide, cell.y() - cell.y() % BlockSide);
    const QRect cells(corner, QSize(BlockSide, BlockSide));
    std::vector<TileJob> block {first};
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (it->scale == first.scale && cells.contains(cellOf(*it))) {
            block.push_back(*it);
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    return block;
}

QPoint PdfSource::cellOf(const TileJob &job)
{
    // A cell's pixels start at a multiple of the tile size, give or take a rounding.
    return QPoint(qRound(job.twips.left() * job.scale / TileSize),
                  qRound(job.twips.top() * job.scale / TileSize));
}

QRect PdfSource::pixelsOf(const TileJob &job)
{
    // Pixel positions in the whole document at this scale, so that a page's pixels in
    // neighbouring tiles come from one grid and meet without a seam.
    return QRect(QPoint(qRound(job.twips.left() * job.scale), qRound(job.twips.top() * job.scale)),
                 QSize(TileSize, TileSize));
}

QImage PdfSource::paint(const QRect &area, double scale) const
{
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!m_document)
        return image;
    const double dpi = scale * TwipsPerInch;
    QPainter painter(&image);
    for (int i = 0; i < m_pages.size(); ++i) {
        const QRect &page = m_pages.at(i);
        const QRect pixels(QPoint(qRound(page.left() * scale) - area.left(),
                                  qRound(page.top() * scale) - area.top()),
                           QSize(qRound(page.width() * scale), qRound(page.height() * scale)));
        const QRect wanted = pixels & image.rect();
        if (wanted.isEmpty())
            continue;
        const std::unique_ptr<Poppler::Page> pdfPage(m_document->page(i));
        if (!pdfPage)
            continue;
        const QImage part = pdfPage->renderToImage(dpi, dpi, wanted.x() - pixels.x(),
                                                   wanted.y() - pixels.y(), wanted.width(),
                                                   wanted.height());
        if (part.isNull())
            qCWarning(lcPdf) << "Poppler painted nothing of page" << i + 1 << "at" << dpi << "dpi";
        else
            painter.drawImage(wanted.topLeft(), part);
    }
    return image;
}

QList<QRectF> PdfSource::hitsOn(int page)
{
    const auto known = m_hits.constFind(page);
    if (known != m_hits.constEnd())
        return *known;
    QList<QRectF> hits;
    const std::unique_ptr<Poppler::Page> pdfPage(m_document ? m_document->page(page) : nullptr);
    if (pdfPage)
        hits = pdfPage->search(m_searchText, Poppler::Page::IgnoreCase);
    m_hits.insert(page, hits);
    return hits;
}

void PdfSource::search(const QString &text, bool backward, int fromPage)
{
    if (text != m_searchText) {
        m_searchText = text;
        m_hits.clear();
        m_hitPage = -1;
    }
    const int count = m_pages.size();
    int page = m_hitPage;
    int index = m_hitIndex;
    if (page < 0) {
        page = qBound(0, fromPage, std::max(0, count - 1));
        index = backward ? INT_MAX : -1;
    }
    // Every page once, and the page of the cursor once more for the hits before it.
    for (int step = 0; count > 0 && !text.isEmpty() && step <= count && !isStopping(); ++step) {
        const QList<QRectF> hits = hitsOn(page);
        const int next = backward ? std::min(index, int(hits.size())) - 1 : index + 1;
        if (next >= 0 && next < hits.size()) {
            m_hitPage = page;
            m_hitIndex = next;
            const QVector<QRect> twips {toTwips(hits.at(next), m_pages.at(page))};
            deliver([this, page, twips] { emit found(page, twips); });
            return;
        }
        page = backward ? (page + count - 1) % count : (page + 1) % count;
        index = backward ? INT_MAX : -1;
    }
    deliver([this] { emit found(-1, {}); });
}

} // namespace Viewer
