// The viewer's page on a presentation from the stand-in worker: the buttons that turn slides
// stand beside or below the slide, never on it, on a phone held upright and sideways.

#include "documentview.h"
#include "lokdoublecontrol.h"
#include "qmlwarnings.h"

#include <LibreOfficeKit/LibreOfficeKitEnums.h>

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Viewer::DocumentView;

namespace {

// A slide of 16:9, as the office makes them.
const QSize SlideTwips(28000, 15750);

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class TestViewerSlideButtons : public QObject
{
    Q_OBJECT

private:
    LokDoubleSandbox m_sandbox;
    QTemporaryDir m_documents;

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void buttonsLeaveTheSlideFree_data();
    void buttonsLeaveTheSlideFree();
};

void TestViewerSlideButtons::initTestCase()
{
    QmlWarnings::record();
    Viewer::registerTypes();
    QVERIFY(m_sandbox.isValid());
    QVERIFY(m_sandbox.writeScript(LokDoubleScript()
                                          .setDocumentType(LOK_DOCTYPE_PRESENTATION)
                                          .addPart(SlideTwips, "Slide 1")
                                          .addPart(SlideTwips, "Slide 2")
                                          .addPart(SlideTwips, "Slide 3")));
    m_sandbox.applyToThisProcess();
}

// Every warning of QML during a test fails it.
void TestViewerSlideButtons::cleanup()
{
    QVERIFY_NO_QML_WARNINGS();
}

void TestViewerSlideButtons::buttonsLeaveTheSlideFree_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("phone upright") << QSize(360, 640) << 1.0;
    QTest::newRow("phone sideways") << QSize(640, 360) << 1.0;
    QTest::newRow("phone sideways, zoomed in") << QSize(640, 360) << 2.0;
}

void TestViewerSlideButtons::buttonsLeaveTheSlideFree()
{
    QFETCH(QSize, window);
    QFETCH(qreal, zoom);

    const QString document = m_documents.filePath(QStringLiteral("slides.odp"));
    // The stand-in kit reads nothing of it, but the view and the worker look: an empty file
    // is said to be empty, and a presentation's name asks for a package.
    QFile file(document);
    const QByteArray emptyZip = QByteArrayLiteral("PK\x05\x06") + QByteArray(18, '\0');
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(emptyZip) == emptyZip.size());
    file.close();

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral(VIEWER_QML_DIR));
    view.setSource(QUrl::fromLocalFile(QStringLiteral(VIEWER_QML_DIR "/ViewerPage.qml")));
    QQuickItem *page = view.rootObject();
    QVERIFY2(page,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.resize(window);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *documentView = page->findChild<DocumentView *>(QStringLiteral("documentView"));
    QVERIFY(documentView);
    documentView->setRememberPosition(false);
    documentView->setWorkerProgram(QStringLiteral(KELPIE_DOUBLE_PROGRAM));
    page->setProperty("path", document);
    QTRY_COMPARE_WITH_TIMEOUT(documentView->status(), DocumentView::Ready, 20000);
    // The middle slide, where there is a slide either way to turn to.
    documentView->goToPage(2);
    QTRY_COMPARE(documentView->currentPage(), 2);
    documentView->setZoom(zoom);
    QTRY_COMPARE(documentView->zoom(), zoom);

    // What the screen shows of the slide: its rectangle within the view.
    const QRectF slide = QRectF(documentView->mapToScene(documentView->pointAt(QPointF(0, 0))),
                                documentView->mapToScene(documentView->pointAt(
                                        QPointF(SlideTwips.width(), SlideTwips.height()))))
                                 .intersected(sceneRect(documentView));
    QVERIFY(!slide.isEmpty());

    for (const QString &name : {QStringLiteral("previousSlide"), QStringLiteral("nextSlide")}) {
        auto *button = page->findChild<QQuickItem *>(name);
        QVERIFY2(button, qPrintable(name));
        QTRY_VERIFY2(button->isVisible() && button->isEnabled(), qPrintable(name));
        const QRectF place = sceneRect(button);
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(window)).contains(place),
                 qPrintable(name + QLatin1String(" is off the window")));
        QVERIFY2(!place.intersects(slide),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 covers the slide at %6,%7 %8x%9")
                                    .arg(name)
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(place.width())
                                    .arg(place.height())
                                    .arg(slide.x())
                                    .arg(slide.y())
                                    .arg(slide.width())
                                    .arg(slide.height())));
    }
}

QTEST_MAIN(TestViewerSlideButtons)
#include "tst_viewer_slidebuttons.moc"
