#pragma once

#include <QString>

/*!
    The first name in \a folder for a PDF of \a document that names no file yet: "Report.pdf",
    then "Report (2).pdf", "Report (3).pdf" and so on. Both ways of exporting a document (the
    list's converter and the viewer's worker) name their files with it.
*/
QString freePdfPath(const QString &folder, const QString &document);
