#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

/*!
    Writes \a paragraphs numbered paragraphs of plain text to \a path, so that no two tiles
    match; 700 make the 109-page text of the viewer's benchmarks. False when it cannot write.
*/
inline bool writeLongText(const QString &path, int paragraphs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream text(&file);
    for (int p = 1; p <= paragraphs; ++p) {
        text << "Section " << p << " of the viewer benchmark. ";
        for (int w = 0; w < 9; ++w)
            text << "The worker paints what the view asks for, tile by tile, line " << p * 10 + w
                 << ". ";
        text << "\n\n";
    }
    return true;
}
