/*
 * Makes the C++ types of one module known to QML; it has to run before the engine loads a document
 * that imports them.
 */
#include "mirelledocuments.h"

#include "documentfamily.h"
#include "folderdocumentsprovider.h"
#include "folderwatcher.h"
#include "pdfexport.h"
#include "themeicon.h"

#include <QtQml>

void registerMirelleDocuments()
{
    const char uri[] = "Mirelle.Documents";
    qmlRegisterType<FolderDocumentsProvider>(uri, 1, 0, "FolderDocumentsProvider");
    qmlRegisterType<FolderWatcher>(uri, 1, 0, "FolderWatcher");
    qmlRegisterType<PdfExport>(uri, 1, 0, "PdfExport");
    qmlRegisterType<ThemeIcon>(uri, 1, 0, "ThemeIcon");
    // The engine calls this function when the singleton is first needed, and owns the object
    // returned.
    qmlRegisterSingletonType<DocumentFamily>(
            uri, 1, 0, "DocumentFamily",
            [](QQmlEngine *, QJSEngine *) -> QObject * { return new DocumentFamily; });
}
