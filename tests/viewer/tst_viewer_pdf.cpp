/*
 * Opens PDFs in a DocumentView inside a ViewerHarness and checks what reaches the screen, the
 * clipboard and the signals; one test asks Viewer::PdfSource for tiles directly. A three-page PDF,
 * written once before the tests, is the source of the rest: the damaged files are cut from its
 * bytes and the encrypted one is made from it on first use. Loading, painting and searching finish
 * later than the call that starts them, so the tests set up their signal spies first and then
 * wait, up to 30 seconds at a time. The expected positions are reckoned in twips and scaled by the
 * view's width.
 */
#include "pdffixtures.h"
#include "pdfsource.h"
#include "tilegrid.h"
#include "viewerharness.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-qt5.h>

#include <memory>

using Viewer::DocumentView;

namespace {

// Waits in two stages, each up to 30 seconds: first for the status to leave Loading, then for the
// view to be complete. A document that ends in Error fails at once and does not use up the second
// wait. A document that waits for a password stays in Loading, so this must come after the
// password has been given.
bool waitUntilPainted(DocumentView *view)
{
    if (!QTest::qWaitFor([&] { return view->status() != DocumentView::Loading; }, 30000))
        return false;
    return view->status() == DocumentView::Ready
            && QTest::qWaitFor([&] { return view->isComplete(); }, 30000);
}

} // namespace

/*!
    PDFs in the view: Poppler's pages as tiles, find, copy, and what a damaged or
    password-protected PDF gets.
*/
class TestViewerPdf : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of them, so they can
    // rely on m_pdf being there.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_pdf = m_folder.filePath(QStringLiteral("three pages.pdf"));
        QVERIFY(PdfFixtures::writeThreePages(m_pdf));
    }

    void showsThePagesLikeAText()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(m_pdf);
        QVERIFY(waitUntilPainted(view));
        QVERIFY(view->isPdf());
        QCOMPARE(view->documentType(), DocumentView::Text);
        // No worker process stands behind a PDF, so the id stays 0.
        QCOMPARE(view->workerProcessId(), 0);
        QCOMPARE(view->pageCount(), 3);
        QCOMPARE(view->currentPage(), 1);
        QVERIFY2(inkIn(harness.grab()) > 100, "nothing of the first page is on the screen");

        // Pages below one another as the office lays out a text: A4 is 11906 × 16838
        // twips, A5 8391 × 11906, centred on the A4 pages.
        const QPoint first = view->pointAt(QPointF(284, 284)).toPoint();
        // The width of 12474 twips is one A4 page and a margin of 284 on either side: 11906 + 2 ×
        // 284. In a view 800 pixels wide the page's left edge is at 800 × 284 / 12474 = 18.2,
        // rounded to 18. Only x is held to a number here; y is taken from the result.
        QCOMPARE(first, QPoint(std::lround(view->width() * 284 / 12474.0), first.y()));
        view->goToPage(3);
        QCOMPARE(view->currentPage(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QVERIFY2(inkIn(harness.grab()) > 100, "nothing of the third page is on the screen");
        const QSizeF content(view->contentWidth(), view->contentHeight());
        const double scale = view->width() / 12474.0;
        // Two A4 pages, one A5 page and four margins, above, between and below the pages, make
        // 1136 + 33676 + 11906 = 46718 twips. At a width of 800 pixels that is about 2996 pixels;
        // the two pixels of tolerance leave room for rounding.
        QVERIFY2(std::abs(content.height() - (284 * 4 + 16838 * 2 + 11906) * scale) < 2,
                 qPrintable(QStringLiteral("content %1 high").arg(content.height())));
    }

    void pixelsArePopplersOwn()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(m_pdf);
        QVERIFY(waitUntilPainted(view));
        // Across the seams of four tiles, on the page.
        const QPoint pageTopLeft = view->pointAt(QPointF(284, 284)).toPoint();
        // The offset of two pixels and the size of 300 must match the arguments of renderToImage()
        // below, or the two images show different parts of the page.
        const QRect area(pageTopLeft + QPoint(2, 2), QSize(300, 300));
        const QImage shown = harness.grab().copy(area);

        const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(m_pdf));
        QVERIFY(document);
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        const std::unique_ptr<Poppler::Page> page(document->page(0));
        // The width over 12474 is pixels per twip, and an inch has 1440 twips. A view 800 pixels
        // wide therefore asks Poppler for about 92.4 dpi.
        const double dpi = view->width() / 12474.0 * 1440;
        const QImage expected = page->renderToImage(dpi, dpi, 2, 2, 300, 300);
        // Without ink in the expected image the next check would allow a difference of zero
        // between two blank images and pass.
        QVERIFY(inkIn(expected) > 50);
        QVERIFY2(std::abs(inkIn(shown) - inkIn(expected)) <= inkIn(expected) / 10,
                 qPrintable(QStringLiteral("ink %1 shown, %2 by Poppler")
                                    .arg(inkIn(shown))
                                    .arg(inkIn(expected))));
        // The amount of ink says nothing about where it lies, so the pixels are compared as well.
        // The mean leaves room for small differences at the edges of the letters.
        QVERIFY2(
                meanDifference(shown, expected) < 3.0,
                qPrintable(
                        QStringLiteral("mean difference %1").arg(meanDifference(shown, expected))));
    }

    // Tiles waiting side by side are painted in one piece and cut: each is the tile painted
    // alone, down to the pixel, and lies where its twips say.
    void aTilePaintedWithItsNeighboursIsTheTilePaintedAlone()
    {
        Viewer::PdfSource source(m_pdf);
        QSignalSpy loaded(&source, &Viewer::PdfSource::loaded);
        QVERIFY(loaded.wait(30000));
        QSignalSpy painted(&source, &Viewer::PdfSource::tilePainted);
        const Viewer::TileGrid grid(480.0 / 12474 * 2);
        const QRect middle = grid.twipRect(1, 1);
        source.requestTile(middle, grid.scale());
        QVERIFY(painted.wait(30000));
        // Taking the entry out empties the spy, so the count of 16 below is that of the second
        // batch alone.
        const QImage alone = painted.takeFirst().at(0).value<QImage>();

        // A search keeps the thread busy while the sixteen requests queue up behind it.
        source.find(QStringLiteral("haystack"), false, 0);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                source.requestTile(grid.twipRect(column, row), grid.scale());
        }
        // Painting in one piece must still give one signal for each request.
        QTRY_COMPARE_WITH_TIMEOUT(painted.count(), 16, 30000);
        QImage together;
        int ink = 0;
        for (const QList<QVariant> &tile : qAsConst(painted)) {
            const QImage image = tile.at(0).value<QImage>();
            QCOMPARE(image.size(), QSize(256, 256));
            ink += inkIn(image);
            // The tile is recognised by the twips it was asked for, so the order in which the
            // tiles arrive does not matter.
            if (tile.at(1).toRect() == middle)
                together = image;
        }
        QVERIFY2(ink > 100, "the tiles hold nothing of the page");
        QVERIFY(!together.isNull());
        QCOMPARE(together, alone);
    }

    void findGoesToTheHitForwardAndBack()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(m_pdf);
        QVERIFY(waitUntilPainted(view));
        QSignalSpy finished(view, &DocumentView::findFinished);

        // The page has the word in small letters, so this also checks that the search ignores
        // case.
        view->findText(QStringLiteral("NEEDLE"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(finished.at(0).at(0).toBool());
        QCOMPARE(view->currentPage(), 3);
        const QVariantList hits = view->highlights();
        QCOMPARE(hits.size(), 1);
        // The aligned rectangle is the smallest one in whole pixels that holds the hit, so no edge
        // of the word is cut off.
        const QRect hit = hits.first().toRectF().toAlignedRect();
        QVERIFY2(QRect(0, 0, view->width(), view->height()).contains(hit),
                 "the hit is not on the screen");
        // The search has moved the view to another page, whose tiles must be painted before the
        // screen is grabbed.
        QTRY_VERIFY_WITH_TIMEOUT(view->isComplete(), 30000);
        QVERIFY2(inkIn(harness.grab().copy(hit)) > 20, "the highlight is not on the word");

        // "page" is on every page once: forward from the third goes round to the first,
        // back from there to the third again.
        const QVector<QPair<bool, int>> steps {{false, 1}, {false, 2}, {true, 1}, {true, 3}};
        // Starts the steps from a known page. In each step the first value is true for a search
        // backwards and the second is the page expected: 1, then 2, back to 1, and back past the
        // start to 3.
        view->goToPage(1);
        for (const auto &step : steps) {
            // The spy keeps the signals of the earlier searches, so each step waits for one more
            // than it found.
            const int before = finished.count();
            view->findText(QStringLiteral("page"), step.first);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), before + 1, 30000);
            QVERIFY(finished.last().at(0).toBool());
            QCOMPARE(view->currentPage(), step.second);
        }

        view->findText(QStringLiteral("Quetzalcoatl"));
        // One signal for the first word, four for the steps and one for this search make six. A
        // search without a hit reports its end too, with false, and takes the old highlight away.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), steps.size() + 2, 30000);
        QCOMPARE(finished.last().at(0).toBool(), false);
        QVERIFY(view->highlights().isEmpty());
    }

    void copyPutsEveryPagesTextOnTheClipboard()
    {
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(m_pdf);
        QVERIFY(waitUntilPainted(view));
        // Text left from before could otherwise pass for the copy.
        QGuiApplication::clipboard()->clear();
        QSignalSpy copied(view, &DocumentView::textCopied);
        view->copyAll();
        QTRY_COMPARE_WITH_TIMEOUT(copied.count(), 1, 30000);
        const QString text = QGuiApplication::clipboard()->text();
        // The second phrase is on the third page, which is not on the screen, so the copy must
        // cover more than what is visible.
        QVERIFY2(text.contains(QLatin1String("Mirelle PDF page 1"))
                         && text.contains(QLatin1String("needle in a haystack")),
                 qPrintable(text));
        QCOMPARE(copied.at(0).at(0).toInt(), text.size());
    }

    void damagedPdfsSaySo_data()
    {
        QTest::addColumn<QByteArray>("content");
        QFile file(m_pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        QByteArray noise(4096, '\0');
        // The fixed seed gives the same noise in each run, so a failure can be repeated.
        QRandomGenerator generator(23);
        for (char &byte : noise)
            byte = char(generator.bounded(256));
        QTest::newRow("random bytes") << noise;
        QTest::newRow("a header, then noise") << QByteArray("%PDF-1.4\n") + noise;
        QTest::newRow("cut after the header") << whole.left(200);
        QTest::newRow("cut in half") << whole.left(whole.size() / 2);
        // The end of a PDF tells where its table of objects starts; this row loses that while
        // nearly all of the content remains.
        QTest::newRow("cut before the end") << whole.left(whole.size() - 100);
    }

    void damagedPdfsSaySo()
    {
        QFETCH(QByteArray, content);
        const QString path = m_folder.filePath(QStringLiteral("damaged.pdf"));
        QFile file(path);
        // The rows share one path, so each replaces what the row before it left there.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes out what is still buffered before the view reads the file.
        file.close();
        ViewerHarness harness;
        DocumentView *view = harness.view();
        harness.open(path);
        QTRY_COMPARE_WITH_TIMEOUT(view->status(), DocumentView::Error, 30000);
        QCOMPARE(view->error(), DocumentView::Damaged);
        QVERIFY(!view->errorString().isEmpty());
        QCOMPARE(view->workerProcessId(), 0);
    }

    // Each answer but the last is a wrong password; the last is the right one, or Cancel.
    void anEncryptedPdfAsksForItsPassword_data()
    {
        QTest::addColumn<QStringList>("wrong");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("right at once") << QStringList() << false;
        QTest::newRow("wrong twice, then right") << QStringList({"not it", "sesam"}) << false;
        QTest::newRow("cancelled") << QStringList() << true;
        QTest::newRow("wrong, then cancelled") << QStringList({"not it"}) << true;
    }

    void anEncryptedPdfAsksForItsPassword()
    {
        QFETCH(QStringList, wrong);
        QFETCH(bool, cancel);
        const QString locked = encrypted();
        QVERIFY(!locked.isEmpty());
        ViewerHarness harness;
        DocumentView *view = harness.view();
        // Set up before the document is opened, so that the first request is counted too.
        QSignalSpy asked(view, &DocumentView::passwordRequested);
        harness.open(locked);
        QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 30000);
        // The argument tells whether a wrong password came before: false on the first request,
        // true on those after a wrong answer.
        QCOMPARE(asked.last().at(0).toBool(), false);
        for (const QString &password : qAsConst(wrong)) {
            QCOMPARE(view->status(), DocumentView::Loading);
            const int before = asked.count();
            view->providePassword(password);
            QTRY_COMPARE_WITH_TIMEOUT(asked.count(), before + 1, 30000);
            QCOMPARE(asked.last().at(0).toBool(), true);
        }
        QCOMPARE(view->status(), DocumentView::Loading);

        if (cancel) {
            view->cancelPassword();
            // Checked without waiting: cancelling must have set the error by the time the call
            // returns.
            QCOMPARE(view->status(), DocumentView::Error);
            QCOMPARE(view->error(), DocumentView::Protected);
            QVERIFY(!view->errorString().isEmpty());
            // A password after that opens nothing.
            view->providePassword(PdfFixtures::Password);
            // No signal tells that nothing happened, so the test gives a late opening 200
            // milliseconds to show itself.
            QTest::qWait(200);
            QCOMPARE(view->status(), DocumentView::Error);
            return;
        }
        view->providePassword(PdfFixtures::Password);
        QVERIFY(waitUntilPainted(view));
        QCOMPARE(view->pageCount(), 3);
        QVERIFY2(inkIn(harness.grab()) > 100, "nothing of the first page is on the screen");
        // The right password must not lead to another request: after two wrong ones the count is
        // three, the first request and one for each wrong answer.
        QCOMPARE(asked.count(), wrong.size() + 1);
    }

private:
    // The three pages behind a password.
    QString encrypted()
    {
        // The file is made by the first row that needs it and used again by the others. An empty
        // string tells the caller that it could not be made.
        const QString path = m_folder.filePath(QStringLiteral("locked.pdf"));
        if (QFileInfo::exists(path) || PdfFixtures::protect(m_pdf, path))
            return path;
        return QString();
    }

    // The folder and the PDFs in it are deleted together with the test object.
    QTemporaryDir m_folder;
    QString m_pdf;
};

int main(int argc, char **argv)
{
    // Must come before the application object, which connects to the display when it is
    // constructed.
    enterVirtualDisplay(argc, argv);
    QGuiApplication app(argc, argv);
    TestViewerPdf test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewer_pdf.moc"
