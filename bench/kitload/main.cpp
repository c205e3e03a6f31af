// Where a warm office's load of a long text goes, up to its first tile: the office kit in a
// process of its own for each load (one kit per process), started and warmed as a spare worker
// is (a blank text made and dropped, a small packaged one opened, painted and dropped, then a
// rest), loading the viewer benchmarks' 109-page text and making the calls the worker makes
// before the view's first tile. Four kinds of load take
// turns, round by round, so that each sees the same machine:
//  shipped  a profile with the office's own settings;
//  view     the same, with online spelling switched off for the document's view as the kit
//           allows it (".uno:SpellOnline" among the rendering arguments), after the load;
//  quiet    a profile in which online spelling and the collection of words for word completion
//           are off before the load;
//  reading  the shipped profile under the worker's own layer of settings for reading
//           (readingsettings.h), as the worker starts the office.
// Each profile is made by an untimed first load and settled by a second.

#include "longtext.h"
#include "median.h"
#include "readingsettings.h"
#include "workerscratch.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

const char *const InstallPath = "/usr/lib/libreoffice/program";

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void fail(const QString &why)
{
    QTextStream(stderr) << "bench_kitload: " << why << '\n';
    // A kit in this process cannot be shut down cleanly; leave without its atexit work.
    _exit(1);
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
}

struct Load
{
    double loadedMs = 0;
    double firstTileMs = 0;
};

// In the child: one warm load, as the worker makes it; prints "loaded MS tile MS".
[[noreturn]] void loadOnce(const QString &kind, const QString &profile, const QString &document)
{
    std::unique_ptr<lok::Office> office(
            lok::lok_cpp_init(InstallPath, fileUrl(profile).toUtf8().constData()));
    if (!office)
        fail(QStringLiteral("cannot start the office kit"));
    office->setOptionalFeatures(0x3B);
    std::unique_ptr<lok::Document> blank(office->documentLoad("private:factory/swriter", ""));
    blank.reset();
    std::unique_ptr<lok::Document> first(office->documentLoad(
            QUrl::fromLocalFile(QStringLiteral(KELPIE_WARM_UP)).toEncoded().constData(), ""));
    if (!first)
        fail(QStringLiteral("cannot load the spare's first document"));
    first->initializeForRendering("");
    std::vector<unsigned char> warmTile(256 * 256 * 4);
    first->paintTile(warmTile.data(), 256, 256, 0, 0, 3840, 3840);
    first.reset();
    // The user taps a while after the list is shown.
    QThread::msleep(2000);

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<lok::Document> text(
            office->documentLoad(fileUrl(document).toUtf8().constData(), ""));
    if (!text)
        fail(QStringLiteral("cannot load %1").arg(document));
    const double loadedMs = timer.nsecsElapsed() / 1e6;
    text->registerCallback([](int, const char *, void *) {}, nullptr);
    text->initializeForRendering(kind == QLatin1String("view")
                                         ? R"({".uno:ShowAnnotations":{"type":"void"},)"
                                           R"(".uno:SpellOnline":{"type":"boolean","value":false}})"
                                         : R"({".uno:ShowAnnotations":{"type":"void"}})");
    std::free(text->getPartPageRectangles());
    std::vector<unsigned char> tile(256 * 256 * 4);
    text->paintTile(tile.data(), 256, 256, 0, 0, 3840, 3840);
    const double tileMs = timer.nsecsElapsed() / 1e6;
    std::printf("loaded %.1f tile %.1f\n", loadedMs, tileMs);
    std::fflush(stdout);
    _exit(0);
}

Load runChild(const QString &kind, const QString &profile, const QString &document)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (kind == QLatin1String("reading")) {
        const QByteArray layers = ReadingSettings::layersWith(
                QStringLiteral("%1/fundamentalrc").arg(QLatin1String(InstallPath)),
                QStringLiteral(KELPIE_READING_LAYER_DIR));
        if (layers.isEmpty())
            fail(QStringLiteral("the office names no configuration layers"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CONFIGURATION_LAYERS"), QString::fromUtf8(layers));
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), kind, profile, document});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        fail(QStringLiteral("a %1 load failed").arg(kind));
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 4)
        fail(QStringLiteral("a %1 load said nothing").arg(kind));
    return {fields.at(1).toDouble(), fields.at(3).toDouble()};
}

// Online spelling and the collection of words for completion off, in the profile's own file of
// settings, which the first load has written.
void quieten(const QString &profile)
{
    QFile file(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no settings in %1").arg(profile));
    QByteArray settings = file.readAll();
    file.close();
    const QByteArray quiet = R"(<item oor:path="/org.openoffice.Office.Linguistic/SpellChecking">)"
                             R"(<prop oor:name="IsSpellAuto" oor:op="fuse"><value>false</value>)"
                             R"(</prop></item>)"
                             "\n"
                             R"(<item oor:path="/org.openoffice.Office.Writer/AutoFunction/)"
                             R"(Completion"><prop oor:name="CollectWords" oor:op="fuse">)"
                             R"(<value>false</value></prop></item>)"
                             "\n";
    const int end = settings.lastIndexOf("</oor:items>");
    if (end < 0)
        fail(QStringLiteral("unreadable settings in %1").arg(profile));
    settings.insert(end, quiet);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(settings) < 0)
        fail(QStringLiteral("cannot write the settings of %1").arg(profile));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        loadOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                 QString::fromLocal8Bit(argv[4]));

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("A warm office's load of a long text up to its first tile."));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Timed rounds."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    WorkerScratch scratch(QStringLiteral("kitload"));
    if (!scratch.isValid())
        fail(QStringLiteral("cannot make a scratch folder"));
    scratch.applyToThisProcess();
    const QString document = scratch.root() + QStringLiteral("/long.txt");
    if (!writeLongText(document, 700))
        fail(QStringLiteral("cannot write %1").arg(document));
    const QString shipped = scratch.root() + QStringLiteral("/profile-shipped");
    const QString quiet = scratch.root() + QStringLiteral("/profile-quiet");

    for (const QString &profile : {shipped, quiet})
        runChild(QStringLiteral("shipped"), profile, document);
    quieten(quiet);
    runChild(QStringLiteral("shipped"), shipped, document);
    runChild(QStringLiteral("quiet"), quiet, document);

    const QStringList kinds {QStringLiteral("shipped"), QStringLiteral("view"),
                             QStringLiteral("quiet"), QStringLiteral("reading")};
    std::vector<std::vector<double>> loaded(kinds.size());
    std::vector<std::vector<double>> tiles(kinds.size());
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < kinds.size(); ++k) {
            const Load load = runChild(kinds.at(k), k == 2 ? quiet : shipped, document);
            loaded[k].push_back(load.loadedMs);
            tiles[k].push_back(load.firstTileMs);
        }
    }

    out().setRealNumberNotation(QTextStream::FixedNotation);
    out().setRealNumberPrecision(1);
    out() << "bench_kitload: 109-page text, warm office, medians of " << rounds << " rounds\n";
    const double base = median(tiles[0]);
    for (int k = 0; k < kinds.size(); ++k) {
        out() << "    " << kinds.at(k) << ": loaded " << median(loaded[k]) << " ms, first tile "
              << median(tiles[k]) << " ms, ratio " << qSetRealNumberPrecision(2)
              << median(tiles[k]) / base << qSetRealNumberPrecision(1) << " of shipped; rounds";
        for (double ms : tiles[k])
            out() << ' ' << ms;
        out() << '\n';
    }
    out().flush();
    return 0;
}
