#pragma once

#include <QImage>

/// Number of pixels of \a image dark enough to be ink (text, lines, shapes) rather than paper.
inline int inkPixels(const QImage &image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 0 && qGray(line[x]) < 160)
                ++ink;
        }
    }
    return ink;
}
