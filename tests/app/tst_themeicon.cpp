/*
 * Checks which icon name ThemeIcon settles on and that the bundled SVG pictures really draw
 * something. initTestCase() writes a small theme with three icons to a temporary folder and makes
 * it the icon theme of the whole process, so the lookup rows can count on exactly which names it
 * holds. The picture rows read from the program's resources and do not depend on that theme.
 */
#include "themeicon.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A theme of its own with a 48 pixel icon for each of \a names, in one colour.
bool makeTheme(const QString &root, const QStringList &names)
{
    // The folder name "probe" is what setThemeName() is given later, and the part below it must
    // match the Directories entry of index.theme, or the icons are not found.
    const QString folder = root + QStringLiteral("/probe/48x48/mimetypes");
    QFile index(root + QStringLiteral("/probe/index.theme"));
    if (!QDir().mkpath(folder) || !index.open(QIODevice::WriteOnly))
        return false;
    // The file is closed, and its content flushed, when index goes out of scope; the theme is only
    // selected after that.
    index.write("[Icon Theme]\nName=probe\nDirectories=48x48/mimetypes\n\n"
                "[48x48/mimetypes]\nSize=48\nContext=MimeTypes\nType=Fixed\n");
    for (const QString &name : names) {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        if (!image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")))
            return false;
    }
    return true;
}

} // namespace

/*!
    Which icon a row shows: the theme's under the MIME type's names, then under the given
    names, else the bundled picture.
*/
class TestThemeIcon : public QObject
{
    Q_OBJECT

private:
    // A member, so that the theme's files exist for as long as the test functions look icons up;
    // the folder is deleted with the object.
    QTemporaryDir m_themes;

private slots:
    void initTestCase()
    {
        QVERIFY(makeTheme(m_themes.path(),
                          {QStringLiteral("application-vnd.oasis.opendocument.spreadsheet"),
                           QStringLiteral("x-office-spreadsheet"),
                           QStringLiteral("x-office-document")}));
        QIcon::setThemeSearchPaths({m_themes.path()});
        QIcon::setThemeName(QStringLiteral("probe"));
    }

    void picksTheFirstNameTheThemeKnows_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("found");
        // The slash of the MIME type becomes a dash in the icon name. The theme also has the icon
        // given in names, so the row shows which of the two wins.
        QTest::newRow("the MIME type's own icon first")
                << "application/vnd.oasis.opendocument.spreadsheet"
                << QStringList {"x-office-spreadsheet"}
                << "application-vnd.oasis.opendocument.spreadsheet";
        QTest::newRow("then the names, in order")
                << "text/csv" << QStringList {"no-such-icon", "x-office-spreadsheet"}
                << "x-office-spreadsheet";
        QTest::newRow("names alone") << QString() << QStringList {"x-office-document"}
                                     << "x-office-document";
        // The theme has no application-pdf icon and the given name is unknown, which leaves the
        // generic icon of the type.
        QTest::newRow("the MIME type's generic icon")
                << "application/pdf" << QStringList {"no-such-icon"} << "x-office-document";
        // An empty name means that the theme had no match and the fallback is used.
        QTest::newRow("nothing known: the bundled picture")
                << "image/png" << QStringList {"application-pdf"} << QString();
        QTest::newRow("an unknown MIME type") << "application/x-no-such-type"
                                              << QStringList() << QString();
    }

    void picksTheFirstNameTheThemeKnows()
    {
        QFETCH(QString, mimeType);
        QFETCH(QStringList, names);
        QFETCH(QString, found);
        ThemeIcon icon;
        // Connected before the first setter, so that no change is missed.
        QSignalSpy changed(&icon, &ThemeIcon::iconChanged);
        icon.setFallback(QUrl(QStringLiteral("qrc:/mirelle/icons/pdf.svg")));
        icon.setMimeType(mimeType);
        icon.setNames(names);
        QCOMPARE(icon.themeName(), found);
        QVERIFY(changed.count() >= 1);
    }

    // The bundled pictures are real ones, with something drawn in them, at any size.
    void bundledPicturesDraw_data()
    {
        QTest::addColumn<QString>("picture");
        for (const char *name : {"text", "plaintext", "spreadsheet", "presentation", "drawing",
                                 "pdf", "other"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void bundledPicturesDraw()
    {
        QFETCH(QString, picture);
        const QIcon icon(QStringLiteral(":/mirelle/icons/") + picture + QStringLiteral(".svg"));
        for (int size : {24, 144}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            int drawn = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            // Counts pixels that are not fully transparent and asks for more than a quarter: over
            // 144 of 576 at size 24, over 5184 of 20736 at size 144.
            QVERIFY2(drawn > size * size / 4, qPrintable(QString::number(drawn)));
        }
    }
};

// Pixmaps need a GUI application, so the variants without one would not do here.
QTEST_MAIN(TestThemeIcon)
#include "tst_themeicon.moc"
