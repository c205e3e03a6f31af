#include "pdffixtures.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

// Writes the test PDFs into the folder named by its one argument: three-pages.pdf and
// locked.pdf, the same behind PdfFixtures::Password.
int main(int argc, char **argv)
{
    // Fonts take a GUI application; no display is needed for them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    const QString plain = folder.filePath(QStringLiteral("three-pages.pdf"));
    const QString locked = folder.filePath(QStringLiteral("locked.pdf"));
    return PdfFixtures::writeThreePages(plain) && PdfFixtures::protect(plain, locked) ? 0 : 1;
}
