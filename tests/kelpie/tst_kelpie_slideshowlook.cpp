// The switch of the editing marks on the real office kit in this process: hidden, the empty
// placeholders of a slide paint nothing; shown again, their prompts and frames are back.

#include "inkpixels.h"
#include "slideshowlook.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

const char KitPath[] = "/usr/lib/libreoffice/program";

} // namespace

class TestKelpieSlideShowLook : public QObject
{
    Q_OBJECT

private:
    QImage paintSlide();

    QTemporaryDir m_documents;
    lok::Office *m_office = nullptr;
    std::unique_ptr<lok::Document> m_document;

private Q_SLOTS:
    void initTestCase();
    void switchesBothWays();
};

QImage TestKelpieSlideShowLook::paintSlide()
{
    long width = 0;
    long height = 0;
    m_document->getDocumentSize(&width, &height);
    QImage image(640, int(640 * height / width), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The kit paints BGRA, which is ARGB32 on a little-endian machine.
    m_document->paintTile(image.bits(), image.width(), image.height(), 0, 0, int(width),
                          int(height));
    // Without its rim, where the kit draws a line along the slide's edge in either look.
    const int rim = image.width() / 30;
    return image.copy(image.rect().adjusted(rim, rim, -rim, -rim));
}

void TestKelpieSlideShowLook::initTestCase()
{
    QVERIFY(m_documents.isValid());
    // Before the kit starts there is no office of its folder to reach.
    QCOMPARE(SlideShowLook::setEditingMarksShown(KitPath, false), -1);

    const QString path = m_documents.filePath(QStringLiteral("placeholders.odp"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURES_DIR "/placeholders.odp"), path));
    m_office = lok::lok_cpp_init(KitPath);
    QVERIFY(m_office);
    m_document.reset(m_office->documentLoad(QFile::encodeName(path).constData()));
    QVERIFY(m_document);
    QCOMPARE(m_document->getDocumentType(), int(LOK_DOCTYPE_PRESENTATION));
    m_document->initializeForRendering("{}");
}

void TestKelpieSlideShowLook::switchesBothWays()
{
    const int prompts = inkPixels(paintSlide());
    QVERIFY2(prompts > 1000, qPrintable(QString::number(prompts)));

    // The slide's two placeholders, title and content, go and come back; asked twice, nothing
    // is left to change.
    QCOMPARE(SlideShowLook::setEditingMarksShown(KitPath, false), 2);
    QCOMPARE(SlideShowLook::setEditingMarksShown(KitPath, false), 0);
    QCOMPARE(inkPixels(paintSlide()), 0);

    QCOMPARE(SlideShowLook::setEditingMarksShown(KitPath, true), 2);
    QCOMPARE(SlideShowLook::setEditingMarksShown(KitPath, true), 0);
    QCOMPARE(inkPixels(paintSlide()), prompts);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestKelpieSlideShowLook test;
    const int status = QTest::qExec(&test, argc, argv);
    // The kit's threads outlive any orderly end of the process.
    std::_Exit(status);
}

#include "tst_kelpie_slideshowlook.moc"
