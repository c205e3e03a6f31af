// kelpie-soak: drives one office worker with a seeded random mix of render requests,
// withdrawals, key returns, office commands and malformed frames for a while, then checks what
// it answered, its memory and what it left behind. Exit status 0 when every check passed.

#include "soakrunner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Without a build path this is a bare program name with no folder. The result only serves as the
// default of --worker.
QString defaultWorker()
{
#ifdef KELPIE_BUILD_PATH
    return QStringLiteral(KELPIE_BUILD_PATH);
#else
    return QStringLiteral("Kelpie");
#endif
}

} // namespace

// Fills a SoakRunner::Options from the command line, refuses unusable values with status 2 before
// a worker is involved, and otherwise returns what the runner returns.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelpie-soak"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Soaks the office worker: random render traffic, withdrawals, office commands and "
            "malformed frames for a given time, then checks every answer, the processing "
            "status, memory and the shared memory left behind. Run it with a TMPDIR and HOME "
            "of its own: shared-memory keys and the office profile are per user."));
    parser.addHelpOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("How long to send traffic (default 60)."),
                                     QStringLiteral("n"), QStringLiteral("60"));
    // Has no default value, so isSet() below can tell a chosen seed from a missing one.
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the traffic (default: the clock)."),
                                  QStringLiteral("n"));
    const QCommandLineOption worker(QStringLiteral("worker"),
                                    QStringLiteral("The worker program (default: Kelpie)."),
                                    QStringLiteral("path"), defaultWorker());
    const QCommandLineOption document(QStringLiteral("document"),
                                      QStringLiteral("The document the worker opens."),
                                      QStringLiteral("path"));
    // Has no default either: leaving it out must stay distinct from a limit of 0, which is a valid
    // value.
    const QCommandLineOption rssLimit(
            QStringLiteral("max-rss-growth"),
            QStringLiteral("Fail when the worker's anonymous resident memory grows by more "
                           "than this many MiB from the end of the warm-up (a minute at most) "
                           "to the end (default: report only)."),
            QStringLiteral("MiB"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Show the worker's standard error."));
    const QCommandLineOption abrupt(
            QStringLiteral("abrupt-end"),
            QStringLiteral("End by closing the link while tiles are held and answers owed, and "
                           "check only that the worker leaves no segment or key file behind."));
    const QCommandLineOption noEdits(
            QStringLiteral("no-edits"),
            QStringLiteral("Send no office command that changes the document (typing, "
                           "formatting, saving), so that its memory stays the renderer's."));
    const QCommandLineOption trace(
            QStringLiteral("trace"),
            QStringLiteral("Write every message sent and received, with its time, to a file."),
            QStringLiteral("file"));
    const QCommandLineOption traceDir(
            QStringLiteral("trace-dir"),
            QStringLiteral("Without --trace: where a failed run keeps its trace (default: the "
                           "working folder). A run that passes keeps none."),
            QStringLiteral("folder"));
    parser.addOptions(
            {seconds, seed, worker, document, rssLimit, verbose, abrupt, noEdits, trace, traceDir});
    // Handles --help and unknown options itself by ending the process, so the checks below see
    // only options that were parsed successfully.
    parser.process(app);

    QTextStream err(stderr);
    SoakRunner::Options options;
    bool ok = true;
    options.seconds = parser.value(seconds).toInt(&ok);
    // Zero is accepted; only negative numbers and text that is not a whole number are refused.
    if (!ok || options.seconds < 0) {
        err << "--seconds takes a whole number of seconds" << Qt::endl;
        return 2;
    }
    // Without --seed the current time in milliseconds is used, so runs normally differ; pass a
    // seed to choose the traffic's random sequence. In that case ok is not written here and is
    // still true from the check above, so the test below passes. A given seed is read as an
    // unsigned decimal number, so "-5" and "0x10" are refused.
    options.seed = parser.isSet(seed) ? parser.value(seed).toULongLong(&ok)
                                      : quint64(QDateTime::currentMSecsSinceEpoch());
    if (!ok) {
        err << "--seed takes a number" << Qt::endl;
        return 2;
    }
    // When the option is absent, the field keeps the value that Options gives it. Fractions such
    // as "12.5" are accepted.
    if (parser.isSet(rssLimit)) {
        options.maxRssGrowthMiB = parser.value(rssLimit).toDouble(&ok);
        if (!ok || options.maxRssGrowthMiB < 0) {
            err << "--max-rss-growth takes a number of MiB" << Qt::endl;
            return 2;
        }
    }
    // The worker path is not checked here, unlike the document below, so a wrong one gets past
    // these argument checks.
    options.worker = parser.value(worker);
    options.document = parser.value(document);
    options.verbose = parser.isSet(verbose);
    options.abruptEnd = parser.isSet(abrupt);
    options.noEdits = parser.isSet(noEdits);
    // Both strings are empty when their options are not given, since neither option has a default
    // value.
    options.trace = parser.value(trace);
    options.traceDir = parser.value(traceDir);
    // Also catches a missing --document, whose value is empty, so the runner is not created
    // without an existing path.
    if (options.document.isEmpty() || !QFileInfo::exists(options.document)) {
        err << "--document must name an existing file" << Qt::endl;
        return 2;
    }
    // The temporary runner lives until run() has returned, and the application object outlives it.
    // The result becomes the exit status unchanged.
    return SoakRunner(options).run();
}
