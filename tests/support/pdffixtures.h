#pragma once

#include <QString>

/*!
    PDFs for the tests, made on the spot: no office is needed to write them.
*/
namespace PdfFixtures {

/// The user password of protected().
inline const QString Password = QStringLiteral("sesam öffne dich");

/*!
    Writes a PDF of three pages to \a path: A4, A5, A4, each with the line
    "Mirelle PDF page N" near its top, the third also with "a needle in a haystack".
*/
bool writeThreePages(const QString &path);

/*!
    Writes \a source behind AES-256 to \a target, opened by Password (the owner's password
    is another), with qpdf (scripts/packages.txt). Says why on failure.
*/
bool protect(const QString &source, const QString &target);

} // namespace PdfFixtures
