#include "pdffixtures.h"
#include "programtree.h"
#include "qmlwarnings.h"
#include "timefactor.h"
#include "windowrun.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <tuple>

namespace {

// Loads the build's own root file unchanged, in a window of \a size, and reports the rows of
// its document list, top to bottom, once the provider has listed the folder. Then it opens
// \a scene on the first row ("menu", "details", "delete", "export"; nothing for an empty
// one) and reports "SCENE" once the popup has settled.
QByteArray rowReporter(const QString &realRoot, const QSize &size = QSize(480, 800),
                       const QByteArray &scene = QByteArray())
{
    return probeRoot(realRoot, size) + R"(
    function openScene(scene, row) {
        if (scene === "menu")
            row.menuRequested(row.width * 0.3, row.height * 0.6)
        else if (scene === "details")
            find(app.item, "detailsDialog").show(row)
        else if (scene === "delete")
            find(app.item, "deleteDialog").ask(row.filePath, row.fileName)
        else if (scene === "export") {
            find(app.item, "pdfExport").exportDocument(row.filePath)
            find(app.item, "exportDialog").open()
        }
    }

    // An export is shown once it has ended, whichever way.
    function sceneSettled(scene) {
        return scene !== "export" || !find(app.item, "pdfExport").running
    }

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            var list = find(app.item, "documentList")
            if (!list || list.count < 3)
                return
            var names = []
            for (var i = 0; i < list.count; ++i)
                names.push(list.itemAtIndex(i).fileName)
            console.log("ROWS " + JSON.stringify(names))
            console.log("UNIT " + find(app.item, "documentsPage").unit)
            running = false
            openScene(")" + scene + R"(", list.itemAtIndex(0))
            settled.start()
        }
    }

    Timer {
        id: settled
        interval: 800
        onTriggered: {
            if (!sceneSettled(")" + scene + R"("))
                restart()
            else
                console.log("SCENE")
        }
    }
}
)";
}

// Loads the build's own root file unchanged, in a window of 480 × 800, and runs \a steps (QML
// statements over \c step, \c hold and \c view, the document view when there is one) every
// 100 ms; a step sets \c hold to pause for that many turns. Step -1 goes Back and, once the
// list shows again, says "<marker> BACK <rows>".
QByteArray steppedRoot(const QString &realRoot, const QByteArray &marker, const QByteArray &steps)
{
    return probeRoot(realRoot, QSize(480, 800)) + R"(
    property int step: 0
    property int hold: 0

    Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: {
            if (hold > 0) {
                --hold
                return
            }
            var view = find(app.item, "documentView")
            if (step === -1) {
                find(app.item, "backButton").clicked()
                step = -2
                return
            }
            if (step === -2) {
                var back = find(app.item, "documentList")
                if (!view && back && back.visible) {
                    console.log(")" + marker + R"( BACK " + back.count)
                    running = false
                }
                return
            }
)" + steps + R"(
        }
    }
}
)";
}

// The first step of a driver: taps the row of \a document once the list shows it.
QByteArray tapRowStep(const QString &document)
{
    return R"(
            if (step === 0) {
                var list = find(app.item, "documentList")
                if (!list)
                    return
                for (var i = 0; i < list.count; ++i) {
                    var row = list.itemAtIndex(i)
                    if (row && row.fileName === ")" + document.toUtf8() + R"(") {
                        row.clicked()
                        step = 1
                    }
                }
            })";
}

// Loads the build's own root file unchanged and goes through a document as a user would:
// taps the row of \a document, waits for its first page, goes to page 2 (the second sheet or
// slide of a spreadsheet or presentation), then back. Each step is announced with a "VIEWER"
// line and held for a moment so that a screenshot can be taken.
QByteArray viewerDriver(const QString &realRoot, const QString &document)
{
    return steppedRoot(realRoot, "VIEWER", tapRowStep(document) + R"(
            else if (step === 1) {
                // DocumentView.Ready is 2.
                if (!view || view.status !== 2 || !view.complete)
                    return
                console.log("VIEWER OPEN " + view.pageCount + " " + view.workerProcessId)
                step = 2
                hold = 15
            } else if (step === 2) {
                view.goToPage(2)
                step = 3
                hold = 2
            } else if (step === 3) {
                if (!view.complete)
                    return
                console.log("VIEWER PAGE " + view.currentPage)
                step = -1
                hold = 15
            }
)");
}

// Loads the build's own root file unchanged and opens the PDF at \a path as a tap on its row
// would (the page's openDocument), answers its password dialog first with a wrong password,
// then with \a password, and goes back once the first page is painted. Each step is announced
// with a "PDF" line and held for a moment so that a screenshot can be taken.
QByteArray pdfDriver(const QString &realRoot, const QString &path, const QString &password)
{
    return steppedRoot(realRoot, "PDF", R"(
            var dialog = find(app.item, "passwordDialog")
            if (step === 0) {
                var page = find(app.item, "documentsPage")
                if (!page)
                    return
                page.openDocument(")" + path.toUtf8() + R"(")
                step = 1
            } else if (step === 1 || step === 3) {
                if (!dialog || !dialog.opened || dialog.wrongPassword !== (step === 3))
                    return
                console.log((step === 1 ? "PDF ASKED " : "PDF AGAIN ") + dialog.prompt)
                hold = 10
                ++step
            } else if (step === 2 || step === 4) {
                dialog.password = step === 2 ? "not it" : ")" + password.toUtf8() + R"("
                dialog.accept()
                ++step
            } else if (step === 5) {
                // DocumentView.Ready is 2; the dialog has faded out.
                if (!view || view.status !== 2 || !view.complete || dialog.visible)
                    return
                console.log("PDF OPEN " + view.pageCount + " " + view.pdf + " " + dialog.password.length)
                step = -1
                hold = 15
            }
)");
}

// Loads the build's own root file unchanged, taps the row of \a document, switches editing
// on with the page's pencil once the first page is painted, taps at the start of the first
// line and types there ("EDIT CURSOR" and the cursor's rectangle), then selects the word found
// for "fixture" with a long press ("EDIT SELECTION" and whether there is one). Each step is
// held for a moment so that a screenshot can be taken; then "EDIT DONE".
QByteArray editingDriver(const QString &realRoot, const QString &document)
{
    return steppedRoot(realRoot, "EDIT", tapRowStep(document) + R"(
            else if (step === 1) {
                // DocumentView.Ready is 2.
                if (!view || view.status !== 2 || !view.complete)
                    return
                var edit = find(app.item, "editButton")
                if (!edit.visible)
                    return
                edit.toggle()
                edit.toggled()
                console.log("EDIT ON " + view.editing)
                step = 2
                hold = 3
            } else if (step === 2) {
                // The first line's start: the page's margin of 1418 twips, half a line down.
                view.tap(view.pointAt(Qt.point(1420, 1560)))
                view.insertText("Typed here, ")
                step = 3
                hold = 10
            } else if (step === 3) {
                var r = view.cursorRectangle
                console.log("EDIT CURSOR " + r.x + " " + r.y + " " + r.width + " " + r.height)
                step = 4
                hold = 15
            } else if (step === 4) {
                view.findText("fixture")
                step = 5
            } else if (step === 5) {
                if (view.highlights.length === 0)
                    return
                var hit = view.highlights[0]
                view.longPress(Qt.point(hit.x + hit.width / 2, hit.y + hit.height / 2))
                step = 6
                hold = 10
            } else if (step === 6) {
                console.log("EDIT SELECTION " + view.hasSelection)
                step = 7
                hold = 15
            } else if (step === 7) {
                console.log("EDIT DONE")
                running = false
            }
)");
}

// The rows the program reported, once it did.
QVariantList reportedRows(QProcess &app, QByteArray &log)
{
    waitForLine(app, log, "ROWS ");
    const int at = log.indexOf("ROWS ");
    if (at < 0)
        return {};
    return QJsonDocument::fromJson(log.mid(at + 5, log.indexOf('\n', at) - at - 5))
            .array()
            .toVariantList();
}

// Makes \a tree load \a program's real root inside a reporting root of \a size that opens
// \a scene.
bool wrapRoot(const ProgramTree &tree, const QSize &size, const QByteArray &scene = QByteArray())
{
    return wrapRealRoot(tree, rowReporter(realRootName(tree), size, scene));
}

// Makes \a tree load \a program's real root inside the root that drives the viewer on
// \a document.
// Makes \a tree load \a program's real root inside the root that drives the viewer on
// \a document.
bool wrapRootForViewer(const ProgramTree &tree, const QString &document)
{
    return wrapRealRoot(tree, viewerDriver(realRootName(tree), document));
}

// The same for editing \a document.
bool wrapRootForEditing(const ProgramTree &tree, const QString &document)
{
    return wrapRealRoot(tree, editingDriver(realRootName(tree), document));
}

// The same for the PDF at \a path, opened with \a password.
bool wrapRootForPdf(const ProgramTree &tree, const QString &path, const QString &password)
{
    return wrapRealRoot(tree, pdfDriver(realRootName(tree), path, password));
}

// One run of a tree's program on a virtual screen of its own, with one more variable set.
struct ScreenRun
{
    VirtualDisplay display;
    QProcessEnvironment env;
    QProcess app;
    QByteArray log;

    bool start(const ProgramTree &tree, const QString &work, const QSize &screen,
               const QString &variable, const QString &value)
    {
        if (!display.start(screen))
            return false;
        env = programEnvironment(tree, display.name());
        env.insert(variable, value);
        startProgram(app, tree, env, work);
        return app.waitForStarted();
    }

    // The rows reported once the scene is shown, or none.
    int rowsOnceShown()
    {
        const int rows = reportedRows(app, log).size();
        return waitForLine(app, log, "SCENE") ? rows : 0;
    }

    ~ScreenRun()
    {
        app.terminate();
        app.waitForFinished(TimeFactor::scaled(10000));
    }
};

} // namespace

/*!
    Each build as a user starts it: the installed layout, a real X window on a virtual
    display, the build's own documents folder.
*/
class TestWindow : public QObject
{
    Q_OBJECT

private:
    VirtualDisplay m_display;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_display.start(QSize(1280, 900)), "Xvfb did not start");
        qInfo() << "virtual display" << m_display.name();
    }

    void listsNewestFirst_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Inkvale") << QStringLiteral("Inkvale");
        QTest::newRow("Ravelin") << QStringLiteral("Ravelin");
    }

    void listsNewestFirst()
    {
        QFETCH(QString, program);

        ProgramTree tree(program);
        QVERIFY(tree.isValid());
        QVERIFY(wrapRoot(tree, QSize(480, 800)));

        // Inkvale lists "Documents" in its working folder, Ravelin the user's documents
        // location; each finds the three samples in its own folder and a stray file in the other.
        const QString work = tree.scratch(QStringLiteral("work"));
        const QString home = tree.scratch(QStringLiteral("home"));
        const bool inWork = program == QLatin1String("Inkvale");
        const QString own = (inWork ? work : home) + QStringLiteral("/Documents");
        const QString other = (inWork ? home : work) + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own) && QDir().mkpath(other));
        const QStringList samples {QStringLiteral("Budget.ods"), QStringLiteral("Welcome.odt"),
                                   QStringLiteral("Release-plan.odp")};
        for (int i = 0; i < samples.size(); ++i) {
            const QString target = own + QLatin1Char('/') + samples.at(i);
            QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/") + samples.at(i), target));
            QVERIFY(setLastRead(target, samples.size() - i));
        }
        QFile stray(other + QStringLiteral("/stray.txt"));
        QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write("not here") > 0);
        stray.close();

        const QProcessEnvironment env = programEnvironment(tree, m_display.name());
        QProcess app;
        startProgram(app, tree, env, work);
        QVERIFY(app.waitForStarted());
        QByteArray log;
        QCOMPARE(reportedRows(app, log), QVariantList(samples.begin(), samples.end()));

        // The window is a real one on the display: the root window's tree names the program.
        QProcess windows;
        windows.setProcessEnvironment(env);
        windows.start(QStringLiteral("xwininfo"),
                      {QStringLiteral("-root"), QStringLiteral("-tree")});
        QVERIFY(windows.waitForFinished());
        QVERIFY2(
                windows.readAllStandardOutput().contains(QByteArray("\"") + program.toUtf8() + '"'),
                "no window of the program on the display");

        const QString shot = QStringLiteral(SCREENSHOT_DIR "/") + program + QStringLiteral(".png");
        QVERIFY2(grabScreen(env, shot), "no screenshot");
        qInfo().noquote() << "screenshot of" << program << "at" << shot;

        QVERIFY(endProgram(app, log));
        QVERIFY_NO_QML_WARNINGS_IN(log);
    }

    // Open each kind of document from the list, look at its page 2 (sheet, slide; a drawing of
    // one page stays on it), go back: the worker ends with the viewer's page.
    void opensADocumentAndGoesBack_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("pages");
        const QList<std::tuple<QString, QString, int>> documents {
                // Three pages, "Kelpie fixture page N" on page N.
                {QStringLiteral("text.odt"), QStringLiteral("Report.odt"), 3},
                {QStringLiteral("sheets.ods"), QStringLiteral("Sheets.ods"), 3},
                {QStringLiteral("slides.odp"), QStringLiteral("Slides.odp"), 2},
                // One page: "page 2" stays on it.
                {QStringLiteral("drawing.odg"), QStringLiteral("Drawing.odg"), 1}};
        for (const QString &program : {QStringLiteral("Inkvale"), QStringLiteral("Ravelin")}) {
            for (const auto &[fixture, document, pages] : documents) {
                QTest::addRow("%s-%s", qPrintable(program), qPrintable(fixture))
                        << program << fixture << document << pages;
            }
        }
    }

    void opensADocumentAndGoesBack()
    {
        QFETCH(QString, program);
        QFETCH(QString, fixture);
        QFETCH(QString, document);
        QFETCH(int, pages);

        ProgramTree tree(program);
        QVERIFY(tree.isValid());
        QVERIFY(wrapRootForViewer(tree, document));

        const QString work = tree.scratch(QStringLiteral("work"));
        const QString home = tree.scratch(QStringLiteral("home"));
        const QString own = (program == QLatin1String("Inkvale") ? work : home)
                + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/") + fixture, own + QLatin1Char('/') + document));
        QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/Budget.ods"), own + QStringLiteral("/Budget.ods")));

        const QProcessEnvironment env = programEnvironment(tree, m_display.name());
        QProcess app;
        startProgram(app, tree, env, work);
        QVERIFY(app.waitForStarted());

        QByteArray log;
        const FailureReport report(app, log);
        QVERIFY(waitForLine(app, log, "VIEWER OPEN ", 60000));
        const int at = log.indexOf("VIEWER OPEN ");
        const QList<QByteArray> opened = log.mid(at, log.indexOf('\n', at) - at).split(' ');
        QCOMPARE(opened.value(2), QByteArray::number(pages));
        const qint64 worker = opened.value(3).toLongLong();
        QVERIFY(worker > 0);
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(worker)));
        // The text document keeps the names the screenshots had before the other kinds came.
        const QString shots = QStringLiteral(SCREENSHOT_DIR "/") + program
                + (fixture == QLatin1String("text.odt") ? QString()
                                                         : QLatin1Char('-') + QFileInfo(fixture).baseName());
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-viewer.png")), "no screenshot");

        QVERIFY(waitForLine(app, log, "VIEWER PAGE ", 30000));
        QVERIFY2(log.contains("VIEWER PAGE " + QByteArray::number(std::min(pages, 2))),
                 log.constData());
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-viewer-page2.png")), "no screenshot");

        QVERIFY(waitForLine(app, log, "VIEWER BACK ", 30000));
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-back.png")), "no screenshot");
        // Back at the list, the document's worker has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(worker)), TimeFactor::scaled(10000));

        QVERIFY(endProgram(app, log));
        QVERIFY_NO_QML_WARNINGS_IN(log);
    }

    // A PDF behind a password, opened in each build: the question, the question again after
    // a wrong password, the first page, Back.
    void opensAProtectedPdf_data() { listsNewestFirst_data(); }

    void opensAProtectedPdf()
    {
        QFETCH(QString, program);

        ProgramTree tree(program);
        QVERIFY(tree.isValid());
        const QString work = tree.scratch(QStringLiteral("work"));
        const QString home = tree.scratch(QStringLiteral("home"));
        const QString own = (program == QLatin1String("Inkvale") ? work : home)
                + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own));
        const QString path = own + QStringLiteral("/Locked.pdf");
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/locked.pdf"), path));
        QVERIFY(wrapRootForPdf(tree, path, PdfFixtures::Password));

        const QProcessEnvironment env = programEnvironment(tree, m_display.name());
        QProcess app;
        startProgram(app, tree, env, work);
        QVERIFY(app.waitForStarted());
        QByteArray log;
        const FailureReport report(app, log);
        const QString shots = QStringLiteral(SCREENSHOT_DIR "/") + program + QStringLiteral("-pdf");

        QVERIFY(waitForLine(app, log, "PDF ASKED ", 60000));
        // The prompt names the document, in the catalogue's quotation marks.
        QVERIFY2(log.contains("PDF ASKED \xe2\x80\x9cLocked.pdf\xe2\x80\x9d"), log.constData());
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-password.png")), "no screenshot");
        QVERIFY(waitForLine(app, log, "PDF AGAIN ", 30000));
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-password-again.png")), "no screenshot");
        // Three pages, no worker's, the field emptied.
        QVERIFY(waitForLine(app, log, "PDF OPEN ", 30000));
        QVERIFY2(log.contains("PDF OPEN 3 true 0"), log.constData());
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-viewer.png")), "no screenshot");
        QVERIFY(waitForLine(app, log, "PDF BACK ", 30000));

        QVERIFY(endProgram(app, log));
        QVERIFY_NO_QML_WARNINGS_IN(log);
        QVERIFY2(!log.contains(PdfFixtures::Password.toUtf8()), "the password is in the log");
    }

    // A text document edited in the viewer: the blinking cursor after the typed text, then a
    // word selected with its two handles.
    void editsADocument()
    {
        ProgramTree tree(QStringLiteral("Inkvale"));
        QVERIFY(tree.isValid());
        QVERIFY(wrapRootForEditing(tree, QStringLiteral("Report.odt")));
        const QString work = tree.scratch(QStringLiteral("work"));
        const QString own = work + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(own));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/text.odt"),
                            own + QStringLiteral("/Report.odt")));

        const QProcessEnvironment env = programEnvironment(tree, m_display.name());
        QProcess app;
        startProgram(app, tree, env, work);
        QVERIFY(app.waitForStarted());
        QByteArray log;
        const FailureReport report(app, log);
        const QString shots = QStringLiteral(SCREENSHOT_DIR "/Inkvale-editing");

        QVERIFY(waitForLine(app, log, "EDIT ON ", 60000));
        QVERIFY2(log.contains("EDIT ON true"), log.constData());
        QVERIFY(waitForLine(app, log, "EDIT CURSOR ", 30000));
        const int at = log.indexOf("EDIT CURSOR ");
        const QList<QByteArray> cursor = log.mid(at, log.indexOf('\n', at) - at).split(' ');
        // Past the typed words, on the first line.
        QVERIFY2(cursor.value(2).toDouble() > 60 && cursor.value(5).toDouble() > 4,
                 log.constData());
        // The cursor blinks: of four shots over a blink and more, some show it, some do not.
        QSet<QByteArray> looks;
        for (int i = 1; i <= 4; ++i) {
            const QString shot = shots + QStringLiteral("-cursor-%1.png").arg(i);
            QVERIFY2(grabScreen(env, shot), "no screenshot");
            QImage image(shot);
            looks.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()),
                                    int(image.sizeInBytes())));
            QTest::qWait(300);
        }
        QCOMPARE(looks.size(), 2);
        QVERIFY(waitForLine(app, log, "EDIT SELECTION ", 30000));
        QVERIFY2(log.contains("EDIT SELECTION true"), log.constData());
        QVERIFY2(grabScreen(env, shots + QStringLiteral("-selection.png")), "no screenshot");
        QVERIFY(waitForLine(app, log, "EDIT DONE", 30000));

        app.terminate();
        QVERIFY(app.waitForFinished(TimeFactor::scaled(10000)));
        QVERIFY2(!log.contains("ReferenceError") && !log.contains("TypeError"), log.constData());
    }

    // A phone and a wide screen, each at three densities: the window keeps its size in
    // device-independent pixels, so the screen has factor times as many real ones.
    // The list alone, and with each of its popups open on the first row.
    void screenshotsAtEachScale_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QByteArray>("scene");
        for (const QByteArray &scene : {QByteArray(), QByteArray("menu"), QByteArray("details"),
                                        QByteArray("delete"), QByteArray("export")}) {
            for (const QSize &window : {QSize(480, 800), QSize(1280, 800)}) {
                for (int factor : {1, 2, 3}) {
                    const QByteArray tag = QByteArray::number(window.width()) + 'x'
                            + QByteArray::number(window.height()) + '@'
                            + QByteArray::number(factor) + 'x'
                            + (scene.isEmpty() ? QByteArray() : '-' + scene);
                    QTest::newRow(tag.constData()) << window << factor << scene;
                }
            }
        }
    }

    void screenshotsAtEachScale()
    {
        QFETCH(QSize, window);
        QFETCH(int, factor);
        QFETCH(QByteArray, scene);

        ProgramTree tree(QStringLiteral("Inkvale"));
        QVERIFY(tree.isValid());
        QVERIFY(wrapRoot(tree, window, scene));
        const QString work = tree.scratch(QStringLiteral("work"));
        const QString documents = work + QStringLiteral("/Documents");
        QVERIFY(QDir().mkpath(documents));
        // Read at different times, so that the rows show each kind of relative time.
        const QList<QPair<QString, int>> samples {
                {QStringLiteral("Welcome.odt"), 1}, {QStringLiteral("Meeting-notes.docx"), -3},
                {QStringLiteral("Budget.ods"), -26}, {QStringLiteral("Release-plan.odp"), -24 * 9},
                {QStringLiteral("Inventory.xlsx"), -24 * 40}, {QStringLiteral("Readme.txt"), -24 * 400}};
        for (const auto &sample : samples) {
            const QString target = documents + QLatin1Char('/') + sample.first;
            QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/") + sample.first, target));
            QVERIFY(setLastRead(target, sample.second));
        }

        ScreenRun run;
        QVERIFY(run.start(tree, work, window * factor, QStringLiteral("QT_SCALE_FACTOR"),
                          QString::number(factor)));
        // The rows are listed and the scene is open; the window has painted them.
        QCOMPARE(run.rowsOnceShown(), samples.size());

        const QString shot = QStringLiteral(SCREENSHOT_DIR "/Inkvale-%1x%2@%3x%4.png")
                                     .arg(window.width())
                                     .arg(window.height())
                                     .arg(factor)
                                     .arg(scene.isEmpty() ? QString()
                                                          : QLatin1Char('-') + QString::fromLatin1(scene));
        QVERIFY2(grabScreen(run.env, shot), "no screenshot");
        // The window fills the screen: the program drew at the factor asked for.
        QCOMPARE(QImageReader(shot).size(), window * factor);
        qInfo().noquote() << "screenshot at" << shot;

        QVERIFY(endProgram(run.app, run.log));
        QVERIFY_NO_QML_WARNINGS_IN(run.log);
    }

    // Without any scale factor, a screen of a finer density (the X server's font DPI) makes
    // the interface itself as much larger: every size follows the font.
    void interfaceFollowsTheScreensDensity()
    {
        QList<double> units;
        for (int dpi : {96, 192, 288}) {
            const QSize window = QSize(480, 800) * dpi / 96;
            ProgramTree tree(QStringLiteral("Inkvale"));
            QVERIFY(tree.isValid());
            QVERIFY(wrapRoot(tree, window));
            const QString work = tree.scratch(QStringLiteral("work"));
            QVERIFY(QDir().mkpath(work + QStringLiteral("/Documents")));
            for (const char *sample : {"Welcome.odt", "Budget.ods", "Release-plan.odp"}) {
                const QString name = QString::fromLatin1(sample);
                QVERIFY(QFile::copy(QStringLiteral(SAMPLES_DIR "/") + name,
                                    work + QStringLiteral("/Documents/") + name));
            }

            ScreenRun run;
            QVERIFY(run.start(tree, work, window, QStringLiteral("QT_FONT_DPI"),
                              QString::number(dpi)));
            QCOMPARE(run.rowsOnceShown(), 3);
            const int at = run.log.indexOf("UNIT ");
            QVERIFY(at >= 0);
            units << run.log.mid(at + 5, run.log.indexOf('\n', at) - at - 5).toDouble();

            const QString shot = QStringLiteral(SCREENSHOT_DIR "/Inkvale-%1x%2-dpi%3.png")
                                         .arg(window.width())
                                         .arg(window.height())
                                         .arg(dpi);
            QVERIFY2(grabScreen(run.env, shot), "no screenshot");
            qInfo().noquote() << "screenshot at" << shot << "unit" << units.last();
            QVERIFY(endProgram(run.app, run.log));
            QVERIFY_NO_QML_WARNINGS_IN(run.log);
        }
        QVERIFY(units.first() > 0);
        for (int i = 1; i < units.size(); ++i) {
            const double ratio = units.at(i) / units.first();
            QVERIFY2(ratio > (i + 1) * 0.9 && ratio < (i + 1) * 1.1,
                     qPrintable(QStringLiteral("unit %1 against %2").arg(units.at(i)).arg(units.first())));
        }
    }
};

QTEST_GUILESS_MAIN(TestWindow)
#include "tst_window.moc"
