// Twenty small documents to PDF: one converter (one kit start, twenty conversions) against
// twenty separate `soffice --headless --convert-to pdf` runs on the same files.

#include "converter.h"
#include "processstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

namespace {
// Writes small flat OpenDocument files, alternately text and spreadsheet, converts them along two
// routes and prints times and memory use. convertAndWait drives one shared Converter through an
// event loop, while runOffice starts a process per file and blocks until it ends; both accept a
// result only if isPdf finds a PDF header in it. main sets HOME before the kit starts, then does
// the converter pass, an office warm-up and the timed office pass, in that order. A failed
// conversion ends the program with exit code 1 before any figures appear.
constexpr int documentCount = 20;

QByteArray smallDocument(int index)
{
    const QByteArray number = QByteArray::number(index + 1);
    // Stops in the middle of the mimetype attribute; each branch below completes it with its own
    // type and closes the tag.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document"
                            " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                            " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                            " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
                            " office:version=\"1.2\" office:mimetype=\"application/"
                            "vnd.oasis.opendocument.";
    // Even indexes give text, odd ones a spreadsheet. main picks the file suffix by the same test,
    // and the two must agree.
    if (index % 2 == 0) {
        QByteArray paragraphs;
        for (int line = 0; line < 12; ++line)
            paragraphs += "<text:p>Report " + number + ", line " + QByteArray::number(line)
                    + ": the tide rose over the harbour wall.</text:p>";
        return head + "text\"><office:body><office:text>" + paragraphs
                + "</office:text></office:body></office:document>\n";
    }
    QByteArray rows;
    // The number in each row depends on the file as well: row 2 of index 3 holds 2 * 7 + 3 = 17.
    for (int row = 0; row < 12; ++row)
        rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Item "
                + QByteArray::number(row) + "</text:p></table:table-cell>"
                + "<table:table-cell office:value-type=\"float\" office:value=\""
                + QByteArray::number(row * 7 + index) + "\"/></table:table-row>";
    return head + "spreadsheet\"><office:body><office:spreadsheet><table:table table:name=\"Sheet"
            + number + "\">" + rows + "</table:table></office:spreadsheet></office:body>"
            + "</office:document>\n";
}

// False for a file that is missing or shorter than five bytes. It looks at the header alone, not
// at the pages.
bool isPdf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

bool convertAndWait(Converter &converter, const QString &source, const QString &target)
{
    QEventLoop loop;
    // The loop is the connection's context object, so the connection ends when this function
    // returns. Without that, the next conversion would call a lambda whose references are gone.
    // Other state changes on the way are ignored.
    QObject::connect(&converter, &Converter::stateChanged, &loop, [&] {
        if (converter.state() == Converter::Saved || converter.state() == Converter::Failed)
            loop.quit();
    });
    converter.convert(source, target);
    loop.exec();
    return converter.state() == Converter::Saved && isPdf(target);
}

bool runOffice(const QString &profileUrl, const QString &source, const QString &outDir)
{
    QProcess office;
    // Its own chatter (e.g. about Java) is of no interest; the result file is checked.
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    // The profile is passed as a URL, not as a plain path. Each run is waited for before the next
    // begins, so runs sharing the profile do not overlap.
    office.start(QStringLiteral(OFFICE_PROGRAM),
                 {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                  QStringLiteral("-env:UserInstallation=") + profileUrl,
                  QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                  outDir, source});
    // waitForFinished is false both when the program cannot start and when five minutes pass. The
    // office names its output after the source, so doc01.fodt becomes doc01.pdf in outDir.
    return office.waitForFinished(300000) && office.exitCode() == 0
            && isPdf(QDir(outDir).filePath(QFileInfo(source).completeBaseName()
                                           + QStringLiteral(".pdf")));
}
} // namespace

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the converter, whose profile lies in this folder, is
    // gone before the folder is removed.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // The kit's user profile lives under HOME; keep it away from the user's own.
    QDir(scratch.path()).mkpath(QStringLiteral("home"));
    // Has to come before the Converter is built; the soffice processes started later inherit it
    // too.
    qputenv("HOME", scratch.filePath(QStringLiteral("home")).toUtf8());

    QCoreApplication app(argc, argv);
    // The converter's per-conversion debug lines would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QDir root(scratch.path());
    root.mkpath(QStringLiteral("docs"));
    root.mkpath(QStringLiteral("converter"));
    root.mkpath(QStringLiteral("soffice"));
    QStringList sources;
    for (int i = 0; i < documentCount; ++i) {
        // Index 0 gives doc01.fodt and index 1 gives doc02.fods.
        const QString name = QStringLiteral("doc%1.%2")
                                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                                     .arg(i % 2 == 0 ? QStringLiteral("fodt")
                                                     : QStringLiteral("fods"));
        // Closed at the end of each pass, which flushes the content to disk before anything
        // converts it.
        QFile file(root.filePath(QStringLiteral("docs/") + name));
        if (!file.open(QIODevice::WriteOnly) || file.write(smallDocument(i)) < 0)
            return 1;
        sources << file.fileName();
    }

    QTextStream out(stdout);
    QElapsedTimer timer;

    timer.start();
    Converter converter(QStringLiteral(OFFICE_KIT_DIR));
    const qint64 kitStartMs = timer.elapsed();
    if (converter.state() == Converter::Failed) {
        out << "the office kit did not start\n";
        return 1;
    }
    // The first document is text; the second brings in the spreadsheet module, so growth
    // after that is what repeated conversions cost.
    qint64 rssFirst = 0;
    qint64 rssSecond = 0;
    // Restarted so that the kit start stays out of the conversion time; the two are added again
    // only for the total.
    timer.restart();
    for (int i = 0; i < documentCount; ++i) {
        const QString target = root.filePath(QStringLiteral("converter/")
                                             + QFileInfo(sources[i]).completeBaseName()
                                             + QStringLiteral(".pdf"));
        if (!convertAndWait(converter, sources[i], target)) {
            out << "converter failed on " << sources[i] << "\n";
            return 1;
        }
        if (i == 0)
            rssFirst = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
        if (i == 1)
            rssSecond = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;
    }
    // Also covers the PDF checks and the first two memory readings, but not the last one.
    const qint64 converterMs = timer.elapsed();
    const qint64 rssLast = ProcessStatus::of(QCoreApplication::applicationPid()).residentKiB;

    // The first run of soffice on a fresh profile builds that profile; it is timed apart.
    const QString profileUrl = QUrl::fromLocalFile(root.filePath(QStringLiteral("soffice-profile")))
                                       .toString();
    // A folder of its own, so that the warm-up's doc01.pdf cannot pass for the result of the timed
    // run on the same file.
    const QString warmDir = root.filePath(QStringLiteral("warm-up"));
    timer.restart();
    if (!runOffice(profileUrl, sources[0], warmDir)) {
        out << "soffice failed on the warm-up run\n";
        return 1;
    }
    const qint64 profileMs = timer.elapsed();
    // Drops the profile set-up from the figure; the first document is converted again here and
    // counts.
    timer.restart();
    for (const QString &source : qAsConst(sources)) {
        if (!runOffice(profileUrl, source, root.filePath(QStringLiteral("soffice")))) {
            out << "soffice failed on " << source << "\n";
            return 1;
        }
    }
    const qint64 officeMs = timer.elapsed();

    // The counts are spelled out in this text and in the lines below, so a change to documentCount
    // has to be made here too.
    out << "Twenty small documents (10 text, 10 spreadsheet) to PDF\n";
    out << QStringLiteral(
                   "  converter: kit start %1 ms, 20 conversions %2 ms (%3 ms each), total %4 ms\n")
                    .arg(kitStartMs)
                    .arg(converterMs)
                    .arg(converterMs / double(documentCount), 0, 'f', 1)
                    .arg(kitStartMs + converterMs);
    out << QStringLiteral("  soffice:   profile set-up run %1 ms, 20 runs %2 ms (%3 ms each)\n")
                    .arg(profileMs)
                    .arg(officeMs)
                    .arg(officeMs / double(documentCount), 0, 'f', 1);
    // With 40,000 ms for soffice, 2,000 ms for the conversions and 500 ms for the kit start, this
    // prints 20.0x and 16.0x. qMax keeps a time of 0 ms from becoming the divisor.
    out << QStringLiteral(
                   "  ratio soffice / converter: %1x for the conversions, %2x with the kit start\n")
                    .arg(officeMs / double(qMax<qint64>(1, converterMs)), 0, 'f', 1)
                    .arg(officeMs / double(qMax<qint64>(1, kitStartMs + converterMs)), 0, 'f', 1);
    // 153,600 KiB prints as 150.0.
    const auto mib = [](qint64 kib) { return QString::number(kib / 1024.0, 'f', 1); };
    out << "  converter VmRSS: " << mib(rssFirst) << " MiB after the first conversion, "
        << mib(rssSecond) << " MiB after the second, " << mib(rssLast)
        << " MiB after the twentieth\n";
    return 0;
}
