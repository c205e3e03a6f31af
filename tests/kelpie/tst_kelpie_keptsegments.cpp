#include "keptsegments.h"

#include <QCoreApplication>
#include <QMutex>
#include <QQueue>

#include <deque>
#include <QThread>
#include <QWaitCondition>
#include <QtTest>

#include <memory>

namespace {

constexpr int SegmentBytes = 4096;

// Segments on their way from the render thread to the client and back, as the worker passes
// them: made (or taken up) on one thread, given back on another.
class HandOver
{
public:
    void put(const QString &key, std::unique_ptr<TileSegment> segment)
    {
        QMutexLocker locker(&m_lock);
        m_items.push_back({key, std::move(segment)});
        m_ready.wakeOne();
    }

    bool take(QString *key, std::unique_ptr<TileSegment> *segment)
    {
        QMutexLocker locker(&m_lock);
        while (m_items.empty() && !m_done)
            m_ready.wait(&m_lock);
        if (m_items.empty())
            return false;
        Item item = std::move(m_items.front());
        m_items.pop_front();
        *key = item.key;
        *segment = std::move(item.segment);
        return true;
    }

    void finish()
    {
        QMutexLocker locker(&m_lock);
        m_done = true;
        m_ready.wakeAll();
    }

private:
    struct Item
    {
        QString key;
        std::unique_ptr<TileSegment> segment;
    };
    QMutex m_lock;
    QWaitCondition m_ready;
    std::deque<Item> m_items;
    bool m_done = false;
};

} // namespace

class TestKeptSegments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The worker draws a key given back while its segment may still be kept, and a later give
    // back may drop that segment meanwhile: it must be gone, key file and all, before the
    // render thread looks for it, or no segment can be made under the key and its tile is
    // never answered.
    void aKeyWhoseSegmentIsDroppedMakesANewOne()
    {
        KeptSegments kept(2, qint64(1) << 20);
        HandOver back;
        QMutex availableLock;
        QWaitCondition availableReady;
        QQueue<QString> available;
        const int keys = 8;
        for (int number = 1; number <= keys; ++number)
            available.enqueue(TileSegment::workerKey(QCoreApplication::applicationPid(), number));

        std::unique_ptr<QThread> giver(QThread::create([&] {
            QString key;
            std::unique_ptr<TileSegment> segment;
            while (back.take(&key, &segment)) {
                kept.keep(key, std::move(segment));
                QMutexLocker locker(&availableLock);
                available.enqueue(key);
                availableReady.wakeOne();
            }
        }));
        giver->start();

        const int rounds = 20000;
        int failures = 0;
        QString cause;
        for (int round = 0; round < rounds; ++round) {
            QMutexLocker locker(&availableLock);
            while (available.isEmpty())
                availableReady.wait(&availableLock);
            const QString key = available.dequeue();
            locker.unlock();
            TileSegment::Report report;
            std::unique_ptr<TileSegment> segment = kept.segmentFor(key, SegmentBytes, &report);
            if (!segment) {
                ++failures;
                cause = report.cause;
                locker.relock();
                available.enqueue(key);
                continue;
            }
            back.put(key, std::move(segment));
        }
        back.finish();
        giver->wait();
        kept.clear();
        QVERIFY2(failures == 0,
                 qPrintable(QStringLiteral("%1 of %2 segments not made: %3")
                                    .arg(failures)
                                    .arg(rounds)
                                    .arg(cause)));
    }
};

QTEST_GUILESS_MAIN(TestKeptSegments)
#include "tst_kelpie_keptsegments.moc"
