<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name></name>
    <message id="mirelle-ap-name">
        <source>Mirelle Documents</source>
        <translation>Mirelle Dokumente</translation>
    </message>
    <message id="mirelle-bt-cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="mirelle-bt-delete">
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message id="mirelle-bt-refresh">
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
    <message id="mirelle-he-delete_title">
        <source>Delete document?</source>
        <translation>Dokument löschen?</translation>
    </message>
    <message id="mirelle-he-localfiles_title">
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message id="mirelle-la-badge_other">
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message id="mirelle-la-badge_pdf">
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message id="mirelle-la-badge_plain">
        <source>TXT</source>
        <translation>TXT</translation>
    </message>
    <message id="mirelle-la-badge_sheet">
        <source>SHEET</source>
        <translation>TABELLE</translation>
    </message>
    <message id="mirelle-la-badge_slides">
        <source>SLIDES</source>
        <translation>FOLIEN</translation>
    </message>
    <message id="mirelle-la-badge_text">
        <source>DOC</source>
        <translation>TEXT</translation>
    </message>
    <message id="mirelle-la-delete_question">
        <source>"%1" will be removed from this device. This cannot be undone.</source>
        <translation>„%1“ wird von diesem Gerät entfernt. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message id="mirelle-la-document_details">
        <source>%1 · read %2</source>
        <translation>%1 · gelesen %2</translation>
    </message>
    <message id="mirelle-la-localfiles_description">
        <source>No documents here yet. Office documents you put into your documents folder show up in this list.</source>
        <translation>Noch keine Dokumente. Bürodokumente in deinem Dokumentenordner erscheinen in dieser Liste.</translation>
    </message>
    <message id="mirelle-la-size_bytes">
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message id="mirelle-la-size_gb">
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message id="mirelle-la-size_kb">
        <source>%1 kB</source>
        <translation>%1 kB</translation>
    </message>
    <message id="mirelle-la-size_mb">
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message id="mirelle-la-sort_date">
        <source>Last read</source>
        <translation>Zuletzt gelesen</translation>
    </message>
    <message id="mirelle-la-sort_name">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="mirelle-la-sort_type">
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message id="mirelle-ph-search">
        <source>Search by file name</source>
        <translation>Nach Dateinamen suchen</translation>
    </message>
</context>
</TS>
