#pragma once

#include <QSharedMemory>
#include <QString>

#include <QtGlobal>

#include <cstring>
#include <memory>

/*!
    \file tilesegment.h
    The shared-memory segments that carry rendered pixels from the worker to its client.

    A tile's segment lives under a key such as "LOK_12" and is named the way QSharedMemory
    names it on System V: ftok() of a key file in the temporary folder, so worker and client
    must share TMPDIR. The worker makes each segment (TileSegment) and the client reads it
    (TileSegmentView) between the worker's NewTile and the client's RemoveSharedMem.

    Pixels: canvas width × height of 4 bytes each, rows top to bottom without padding, as the
    office kit paints them: premultiplied B, G, R, A bytes, which on a little-endian machine
    is QImage::Format_ARGB32_Premultiplied (see tileImage()).

    Nothing here takes Qt's per-key system semaphore: the protocol orders maker and reader.
    A TileSegment belongs to one thread at a time; a view to the thread that made it.
*/

/*!
    A segment this process made, under a key file it made itself, attached read-write.

    It never acts on a key file or segment that it did not make: a key file already present
    belongs to someone else and fails create(). Deleting a TileSegment gives the segment up
    for good: it is marked for removal (it goes once no process is attached any more), this
    process detaches, and its key file is removed. setAside() gives it up for a while instead,
    for takeUp() to attach to again.
*/
class SpareSegment;

class TileSegment : public QSharedMemory
{
public:
    /// Why create() made no segment.
    enum Failure {
        NoFailure,
        /// A key file stands under the key already: someone else's, left as it is.
        KeyInUse,
        /// The system refused a key file or a segment.
        SystemError,
    };

    /// What create() met on its way to a segment.
    struct Report
    {
        Failure failure = NoFailure;
        /*!
            How many fresh key files got a System V key under which someone else's segment
            stood already; 0 when the first one got a free key.
        */
        int clashes = 0;
        /*!
            The system's own text and errno of the calls that failed, the clashes first, as one
            line; empty when none did.
        */
        QString cause;
    };

    /*!
        Makes a segment of \a bytes under \a key and attaches to it read-write. ftok() keeps
        only 16 bits of a key file's inode, so a segment of anyone else's can already stand
        under the System V key our new key file gets: then fresh key files are tried until one
        gets a free key, as many as the machine has segments. A key file that met a taken key
        keeps its inode for this process, nameless, until the process ends, so that neither
        this try nor a later one is handed that inode again. Returns null when no segment could
        be made; \a report (when given) says what happened either way.
    */
    static std::unique_ptr<TileSegment> create(const QString &key, int bytes,
                                               Report *report = nullptr);
    ~TileSegment() override;

    /// The segment's memory, size() bytes.
    uchar *pixels() { return static_cast<uchar *>(data()); }
    /// Maps the whole segment in with one call, before it is written.
    void prefault();

    /*!
        The \a number th key (from 1) drawn by the worker of process \a pid: "LOK_", the
        process id, then the number in ten digits, so that workers of one user sharing a
        temporary folder never draw the same key and "LOK_" plus digits still holds.
    */
    static QString workerKey(qint64 pid, int number);
    /// The number of \a key if the worker of process \a pid would draw it, else 0.
    static int workerKeyNumber(const QString &key, qint64 pid);

    /// The key file under which QSharedMemory and this unit name the segment of \a key.
    static QString keyFileOf(const QString &key);
    /// Whether a System V segment, of anyone's, stands under the key of \a keyFile.
    static bool hasSegmentUnder(const QString &keyFile);
    /*!
        Removes the System V segment named by \a keyFile and the key file itself, without
        detaching: for a process on its way out while another of its threads still writes
        into the mapping. Only for key files of segments this process made.
    */
    static void removeByKeyFile(const QString &keyFile);

    /*!
        Detaches from \a segment without giving it up: the segment stays under its key and
        key file, attached by nobody and not marked for removal, so that anyone can still
        attach to it by key. A null spare (the segment given up as by deletion) when it cannot
        be set aside.
    */
    static SpareSegment setAside(std::unique_ptr<TileSegment> segment);
    /*!
        Attaches read-write to the segment \a spare stands for, when it is still there as it
        was set aside (the same segment under the same key file); otherwise gives it up and
        returns null.
    */
    static std::unique_ptr<TileSegment> takeUp(SpareSegment spare);

private:
    explicit TileSegment(const QString &keyFile);
};

/*!
    A segment this process made and set aside (TileSegment::setAside()): nobody need be
    attached to it, and it stays until taken up again or until this object goes, which removes
    the segment and its key file. A process must let every spare go before it ends, or the
    segment outlives it.
*/
class SpareSegment
{
public:
    SpareSegment() = default;
    SpareSegment(SpareSegment &&other) noexcept;
    SpareSegment &operator=(SpareSegment &&other) noexcept;
    SpareSegment(const SpareSegment &) = delete;
    SpareSegment &operator=(const SpareSegment &) = delete;
    ~SpareSegment();

    bool isNull() const { return m_id == -1; }
    /// Its System V id and size in bytes.
    int id() const { return m_id; }
    qint64 size() const { return m_size; }

private:
    friend class TileSegment;
    void release();

    QString m_keyFile;
    int m_id = -1;
    qint64 m_size = 0;
};

/*!
    A read-only view of a tile's segment, for the client. Attaches in the constructor and
    detaches in the destructor; it never removes the segment, which stays the worker's.
*/
class TileSegmentView
{
public:
    explicit TileSegmentView(const QString &key);
    ~TileSegmentView();
    TileSegmentView(const TileSegmentView &) = delete;
    TileSegmentView &operator=(const TileSegmentView &) = delete;

    /// Null when the segment could not be attached; see errorString().
    const uchar *data() const { return m_data; }
    qint64 size() const { return m_size; }
    QString errorString() const { return m_error; }
    /// Maps the first \a bytes in with one call: faulting them in page by page costs more
    /// than a copy of them.
    void prefault(qint64 bytes) const;

private:
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    QString m_error;
};

/*!
    A copy of \a width × \a height pixels of \a view as an image in the kit's pixel layout;
    a null image when the view holds fewer bytes. \a Image is QImage: a template, so that the
    worker, which has no Qt Gui, can include this header.
*/
template<typename Image>
Image tileImage(const TileSegmentView &view, int width, int height)
{
    const qint64 bytes = qint64(width) * height * 4;
    if (!view.data() || width <= 0 || height <= 0 || view.size() < bytes)
        return Image();
    view.prefault(bytes);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // B, G, R, A bytes are one native 0xAARRGGBB word here.
    Image image(width, height, Image::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        std::memcpy(image.bits(), view.data(), size_t(bytes));
    return image;
#else
    return Image(view.data(), width, height, width * 4, Image::Format_RGBA8888_Premultiplied)
            .rgbSwapped()
            .convertToFormat(Image::Format_ARGB32_Premultiplied);
#endif
}
