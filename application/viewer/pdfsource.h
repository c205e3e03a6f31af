#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

namespace Viewer {

/*!
    \brief A PDF file, read and painted by Poppler on a thread of its own, answering the
    requests a view makes of an office worker.

    The document is laid out as the office lays out a text document: pages one below the
    other, 284 twips of grey around and between them, the narrower ones centred, in twips
    (a point is 20 twips). Tiles come as 256 × 256 images in
    QImage::Format_ARGB32_Premultiplied, transparent where no page is.

    Every call is made on the thread that made the object; every signal arrives there. The
    Poppler document lives on the source's own thread alone, which takes its work in order:
    loading, passwords, searches and the text first, then the tile requests in the order
    asked, less those withdrawn meanwhile; the requests waiting for a block of up to 4 × 4
    neighbouring tiles of one scale are painted together, each answered on its own.
    Destroying the source waits for the block being painted, if any, and ends the thread.
*/
class PdfSource : public QObject
{
    Q_OBJECT
public:
    /// Starts loading \a path; loaded(), passwordNeeded() or failed() follows.
    explicit PdfSource(const QString &path, QObject *parent = nullptr);
    ~PdfSource() override;

    /*!
        Whether \a path is a PDF: its first kilobyte holds "%PDF-" (as readers accept), or
        its name ends in ".pdf" (a damaged one is still a PDF, to be told so).
    */
    static bool isPdf(const QString &path);
    /*!
        The rectangles, in twips, of pages of \a sizes points laid out one below the other.
    */
    static QList<QRect> layOut(const QVector<QSizeF> &sizes);

    /*!
        Tries \a password on the locked document: loaded() when it opens, passwordNeeded()
        with \c true when it does not. The password is used once and not kept.
    */
    void unlock(const QString &password);
    /// Asks for the \a twips of the document painted at \a scale device pixels per twip.
    void requestTile(const QRect &twips, double scale);
    /// Takes back a request not yet painted.
    void withdrawTile(const QRect &twips, double scale);
    /// Takes back every request not yet painted.
    void withdrawAll();
    /*!
        Searches \a text, ignoring case, from the last hit on (or back), else from the top
        (or the end) of page \a fromPage (from 0); wraps around the document once.
        found() tells the outcome.
    */
    void find(const QString &text, bool backward, int fromPage);
    /// Extracts the text of every page; textExtracted() brings it.
    void extractText();

Q_SIGNALS:
    /// The document is open; its pages in twips.
    void loaded(const QList<QRect> &pages);
    /// The document needs a password; \a wrong when the one tried did not open it.
    void passwordNeeded(bool wrong);
    /// The file is no PDF Poppler can read, or one without pages.
    void failed();
    /// The tile asked for \a twips at \a scale, painted.
    void tilePainted(const QImage &image, const QRect &twips, double scale);
    /*!
        A search ended: the hit's rectangles in twips, on page \a page (from 0); empty when
        the text is nowhere in the document.
    */
    void found(int page, const QVector<QRect> &twips);
    void textExtracted(const QString &text);

private Q_SLOTS:
    // Emits what the thread has answered, in order.
    void answer();

private:
    struct TileJob
    {
        QRect twips;
        double scale;
    };

    void run();
    bool isStopping();
    // Runs \a task on the thread, before the tiles.
    void post(std::function<void()> task);
    // Runs \a answer (an emit) on the source's own thread, after those given before.
    void deliver(std::function<void()> answer);
    void load(const QString &path);
    void opened();
    // Takes the next tile asked for and those waiting for its neighbours, under m_lock.
    std::vector<TileJob> takeBlock();
    static QPoint cellOf(const TileJob &job);
    static QRect pixelsOf(const TileJob &job);
    // The document's \a area, in pixels at \a scale, transparent off the pages.
    QImage paint(const QRect &area, double scale) const;
    void search(const QString &text, bool backward, int fromPage);
    QList<QRectF> hitsOn(int page);

    // Shared with the thread, under m_lock.
    QMutex m_lock;
    QWaitCondition m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::deque<TileJob> m_tiles;
    std::deque<std::function<void()>> m_answers;
    bool m_stopping = false;

    // The thread's own.
    std::unique_ptr<Poppler::Document> m_document;
    QList<QRect> m_pages;
    QString m_searchText;
    QHash<int, QList<QRectF>> m_hits;
    int m_hitPage = -1;
    int m_hitIndex = -1;

    QThread *m_thread = nullptr;
};

} // namespace Viewer
