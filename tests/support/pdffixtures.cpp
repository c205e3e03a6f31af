/*
 * Draws a small PDF with Qt's PDF writer and runs the external qpdf program to encrypt an existing
 * one; the two functions share no state and report failure by returning false.
 */
#include "pdffixtures.h"

#include <QDebug>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

namespace PdfFixtures {

bool writeThreePages(const QString &path)
{
    {
        QPdfWriter writer(path);
        // Painter units are points.
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        for (int page = 1; page <= 3; ++page) {
            if (page > 1) {
                // A new size applies from the next newPage(), so it is set first; page 3 must
                // switch back to A4.
                writer.setPageSize(QPageSize(page == 2 ? QPageSize::A5 : QPageSize::A4));
                writer.newPage();
            }
            painter.drawText(QPointF(60, 90), QStringLiteral("Mirelle PDF page %1").arg(page));
            if (page == 3)
                painter.drawText(QPointF(60, 300), QStringLiteral("a needle in a haystack"));
        }
    }
    // The block above destroyed the painter, then the writer, so the file is complete here; a
    // missing file has size 0 too.
    return QFileInfo(path).size() > 0;
}

bool protect(const QString &source, const QString &target)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--encrypt"), Password, QStringLiteral("the owner"),
                QStringLiteral("256"), QStringLiteral("--"), source, target});
    // Also false when qpdf cannot be started; after a 30 s timeout, QProcess's destructor kills
    // it.
    if (!qpdf.waitForFinished(30000) || qpdf.exitStatus() != QProcess::NormalExit
        || qpdf.exitCode() != 0) {
        qWarning() << "qpdf could not encrypt" << source << ":" << qpdf.errorString()
                   << qpdf.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace PdfFixtures
