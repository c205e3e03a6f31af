// Times the local provider's scan of a documents folder against the floor that any scan
// pays: listing the folder and detecting each file's MIME type. Prints times and ratios
// for a first scan into an empty model and a second scan over the same files.
//
// Usage: bench_catalogue_scan [repetitions]

#include "buildconfig.h"
#include "documentlistmodel.h"
#include "trackerdocumentprovider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Fills a scratch documents folder with a weighted mix of small files, then times two ways of
// scanning it and prints them side by side. fillFolder draws each file's kind from the table in
// kinds(), floorScan does the bare listing and type detection, and measure times that floor next
// to a provider's first and second scan. Each figure is a median over the repetitions. measure
// moves the process into the scratch folder before it works out any path, so that order has to
// stay.
struct Kind
{
    const char *suffix;
    QByteArray content;
    // Weight in the random draw; the shares in the table add up to 100.
    int share; // out of 100
};

// Roughly what a phone's documents folder holds: mostly office files, some PDFs and
// pictures that the provider skips, a few files without a suffix.
const QList<Kind> &kinds()
{
    // The explicit lengths keep the zero bytes inside the png and jpg contents, where a
    // constructor without a length would stop at the first one. The list is static because
    // fillFolder keeps pointers to its entries.
    static const QList<Kind> list {
            {"odt", QByteArray("PK\x03\x04mimetypeapplication/vnd.oasis.opendocument.text", 52),
             14},
            {"docx", QByteArray("PK\x03\x04[Content_Types].xml", 23), 18},
            {"doc", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), 6},
            {"xlsx", QByteArray("PK\x03\x04[Content_Types].xml", 23), 10},
            {"ods",
             QByteArray("PK\x03\x04mimetypeapplication/vnd.oasis.opendocument.spreadsheet", 59), 5},
            {"pptx", QByteArray("PK\x03\x04[Content_Types].xml", 23), 6},
            {"csv", QByteArray("name,amount\nrent,800\nfood,320\n"), 4},
            {"txt", QByteArray("Shopping list: milk, bread, apples.\n"), 9},
            {"rtf", QByteArray("{\\rtf1\\ansi Hello}"), 2},
            {"pdf", QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"), 12},
            {"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 6},
            {"jpg", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), 5},
            {"", QByteArray("Notes without a suffix, plain words.\n"), 3},
    };
    return list;
}

void fillFolder(const QString &folder, int files)
{
    QDir().mkpath(folder);
    // Seeded with the file count, so runs of the same size draw the same kinds and time offsets.
    // Another draw inside the loop would shift all that follow.
    QRandomGenerator random(files);
    const QDateTime base = QDateTime::currentDateTime().addDays(-400);
    QVector<const Kind *> pool;
    for (const Kind &kind : kinds()) {
        // One pointer per share point turns an even draw into a weighted one: docx fills 18 of the
        // 100 places.
        for (int i = 0; i < kind.share; ++i)
            pool << &kind;
    }
    for (int i = 0; i < files; ++i) {
        const Kind *kind = pool.at(random.bounded(pool.size()));
        QString name = QStringLiteral("document-%1").arg(i, 5, 10, QLatin1Char('0'));
        // An empty suffix adds no dot either, so such a file is named like document-00042.
        if (*kind->suffix)
            name += QLatin1Char('.') + QLatin1String(kind->suffix);
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(kind->content) != kind->content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        // Offsets stay below 34,560,000 seconds, which fits an int and spreads the times from 400
        // days ago up to now. The file must still be open for setFileTime to work.
        file.setFileTime(base.addSecs(random.bounded(400 * 24 * 3600)),
                         QFileDevice::FileAccessTime);
    }
}

// The floor: what a scan costs before it records anything.
int floorScan(const QString &folder)
{
    const QDir directory(folder);
    const QStringList names = directory.entryList(QDir::Files, QDir::NoSort);
    int octetStreams = 0;
    for (const QString &name : names) {
        // MatchDefault goes by name and content, so a file without a suffix has to be opened and
        // read.
        const QString type = QMimeDatabase()
                                     .mimeTypeForFile(directory.absoluteFilePath(name),
                                                      QMimeDatabase::MatchDefault)
                                     .name();
        octetStreams += type == QLatin1String("application/octet-stream");
    }
    return octetStreams;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; for an even
// count it returns the upper middle one, the third smallest of four.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

template<typename Work>
double timeMs(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

struct Result
{
    double floorMs;
    double firstMs;
    double secondMs;
    int listed;
};

Result measure(int files, int repetitions)
{
    QTemporaryDir root;
    if (!root.isValid() || !QDir::setCurrent(root.path()))
        qFatal("cannot make a scratch folder");
    // A relative documents path resolves against the current directory, which is the scratch
    // folder by now.
    const QString folder = QDir::current().absoluteFilePath(
            QString::fromUtf8(BuildConfig::documentsDirectory));
    fillFolder(folder, files);
    floorScan(folder); // warm the file system cache and the MIME database

    QVector<double> floors, firsts, seconds;
    int listed = 0;
    for (int i = 0; i < repetitions; ++i) {
        floors << timeMs([&] { floorScan(folder); });
        // Built outside the timers, so construction is in neither figure. The timers cover what
        // each call does before it returns; no event loop runs here.
        TrackerDocumentProvider provider;
        firsts << timeMs([&] { provider.componentComplete(); });
        seconds << timeMs([&] { provider.startSearch(); });
        listed = provider.count();
    }
    // Step out of the scratch folder before root's destructor deletes it.
    QDir::setCurrent(QDir::tempPath());
    return {median(floors), median(firsts), median(seconds), listed};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and qMax lifts that to 1, so median always gets a
    // value.
    const int repetitions = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

    std::printf("local provider scan vs floor (listing + MIME detection), median of %d runs\n",
                repetitions);
    std::printf("%8s %8s %10s %10s %7s %10s %7s\n", "files", "listed", "floor ms", "first ms",
                "ratio", "second ms", "ratio");
    QList<Result> results;
    for (int files : {1000, 10000}) {
        const Result r = measure(files, repetitions);
        results << r;
        std::printf("%8d %8d %10.1f %10.1f %7.2f %10.1f %7.2f\n", files, r.listed, r.floorMs,
                    r.firstMs, r.firstMs / r.floorMs, r.secondMs, r.secondMs / r.floorMs);
    }
    // Ten times the files, so a scan whose cost grows in step with the folder shows about 10x. The
    // indexes rely on the smaller size being measured first.
    std::printf("growth 1,000 -> 10,000 files: floor %.1fx, first scan %.1fx, second scan %.1fx\n",
                results.at(1).floorMs / results.at(0).floorMs,
                results.at(1).firstMs / results.at(0).firstMs,
                results.at(1).secondMs / results.at(0).secondMs);
    return 0;
}
