#pragma once

/*!
    Registers the application's own QML module "Mirelle.Documents" 1.0: FolderDocumentsProvider,
    FolderWatcher, PdfExport and ThemeIcon, each under its class name, and the singleton
    DocumentFamily.
*/
void registerMirelleDocuments();
