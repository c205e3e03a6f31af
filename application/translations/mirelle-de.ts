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
    <message id="mirelle-bt-clear_search">
        <source>Clear search</source>
        <translation>Suche löschen</translation>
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
    <message id="mirelle-la-class_drawing">
        <source>Drawing</source>
        <translation>Zeichnung</translation>
    </message>
    <message id="mirelle-la-class_other">
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message id="mirelle-la-class_pdf">
        <source>PDF document</source>
        <translation>PDF-Dokument</translation>
    </message>
    <message id="mirelle-la-class_plain">
        <source>Plain text</source>
        <translation>Reiner Text</translation>
    </message>
    <message id="mirelle-la-class_sheet">
        <source>Spreadsheet</source>
        <translation>Tabellendokument</translation>
    </message>
    <message id="mirelle-la-class_slides">
        <source>Presentation</source>
        <translation>Präsentation</translation>
    </message>
    <message id="mirelle-la-class_text">
        <source>Text document</source>
        <translation>Textdokument</translation>
    </message>
    <message id="mirelle-la-delete_question">
        <source>"%1" will be removed from this device. This cannot be undone.</source>
        <translation>„%1“ wird von diesem Gerät entfernt. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message id="mirelle-la-details_kind_suffix">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="mirelle-la-details_mime">
        <source>MIME type</source>
        <translation>MIME-Typ</translation>
    </message>
    <message id="mirelle-la-details_path">
        <source>Path</source>
        <translation>Pfad</translation>
    </message>
    <message id="mirelle-la-details_read">
        <source>Last read</source>
        <translation>Zuletzt gelesen</translation>
    </message>
    <message id="mirelle-la-details_size">
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message id="mirelle-la-details_type">
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message id="mirelle-la-document_details">
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message id="mirelle-la-empty_folder">
        <source>Folder “%1”: %2</source>
        <translation>Ordner „%1“: %2</translation>
    </message>
    <message id="mirelle-la-empty_how">
        <source>Copy or save office documents into this folder; they appear here by themselves.</source>
        <translation>Kopiere oder speichere Bürodokumente in diesen Ordner; sie erscheinen hier von selbst.</translation>
    </message>
    <message id="mirelle-la-export_done">
        <source>Saved as “%1” in %2.</source>
        <translation>Als „%1“ in %2 gespeichert.</translation>
    </message>
    <message id="mirelle-la-export_failed">
        <source>“%1” could not be exported as PDF.</source>
        <translation>„%1“ konnte nicht als PDF exportiert werden.</translation>
    </message>
    <message id="mirelle-la-export_office_failed">
        <source>The office component could not be started.</source>
        <translation>Die Office-Komponente konnte nicht gestartet werden.</translation>
    </message>
    <message id="mirelle-la-export_open_failed">
        <source>The document could not be opened. It may be damaged or protected with a password.</source>
        <translation>Das Dokument konnte nicht geöffnet werden. Es ist vielleicht beschädigt oder mit einem Passwort geschützt.</translation>
    </message>
    <message id="mirelle-la-export_opening">
        <source>Opening “%1”…</source>
        <translation>„%1“ wird geöffnet …</translation>
    </message>
    <message id="mirelle-la-export_save_failed">
        <source>The PDF could not be written. Check that the folder can be written to and has free space.</source>
        <translation>Die PDF-Datei konnte nicht geschrieben werden. Prüfe, ob der Ordner beschreibbar ist und genug freien Platz hat.</translation>
    </message>
    <message id="mirelle-la-export_saving">
        <source>Saving “%1”…</source>
        <translation>„%1“ wird gespeichert …</translation>
    </message>
    <message id="mirelle-la-export_starting">
        <source>Starting the office…</source>
        <translation>Office wird gestartet …</translation>
    </message>
    <message id="mirelle-la-localfiles_description">
        <source>No documents here yet. Office documents you put into your documents folder show up in this list.</source>
        <translation>Noch keine Dokumente. Bürodokumente in deinem Dokumentenordner erscheinen in dieser Liste.</translation>
    </message>
    <message id="mirelle-la-no_matches">
        <source>No documents match</source>
        <translation>Keine passenden Dokumente</translation>
    </message>
    <message id="mirelle-la-pull_refresh">
        <source>Pull down to refresh</source>
        <translation>Zum Aktualisieren nach unten ziehen</translation>
    </message>
    <message id="mirelle-la-read_day_month">
        <source>d MMM</source>
        <translation>d. MMM</translation>
    </message>
    <message id="mirelle-la-read_day_month_year">
        <source>d MMM yyyy</source>
        <translation>d. MMM yyyy</translation>
    </message>
    <message id="mirelle-la-read_today">
        <source>Today %1</source>
        <translation>Heute %1</translation>
    </message>
    <message id="mirelle-la-read_yesterday">
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message id="mirelle-la-release_refresh">
        <source>Release to refresh</source>
        <translation>Zum Aktualisieren loslassen</translation>
    </message>
    <message id="mirelle-la-size_bytes">
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message id="mirelle-la-size_exact">
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 Byte)</translation>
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
    <message id="mirelle-me-details">
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message id="mirelle-me-export_pdf">
        <source>Export as PDF</source>
        <translation>Als PDF exportieren</translation>
    </message>
    <message id="mirelle-me-open">
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="mirelle-ph-search">
        <source>Search by file name</source>
        <translation>Nach Dateinamen suchen</translation>
    </message>
    <message id="mirelle-vw-back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="mirelle-vw-copied">
        <source>Text copied to the clipboard</source>
        <translation>Text in die Zwischenablage kopiert</translation>
    </message>
    <message id="mirelle-vw-copy_text">
        <source>Copy text</source>
        <translation>Text kopieren</translation>
    </message>
    <message id="mirelle-vw-error_damaged">
        <source>This document is damaged and cannot be opened.</source>
        <translation>Dieses Dokument ist beschädigt und kann nicht geöffnet werden.</translation>
    </message>
    <message id="mirelle-vw-error_empty">
        <source>This document is empty</source>
        <translation>Dieses Dokument ist leer</translation>
    </message>
    <message id="mirelle-vw-error_missing">
        <source>This document cannot be found. It may have been moved or deleted.</source>
        <translation>Dieses Dokument wurde nicht gefunden. Es wurde vielleicht verschoben oder gelöscht.</translation>
    </message>
    <message id="mirelle-vw-error_not_responding">
        <source>The document is taking too long to open.</source>
        <translation>Das Öffnen des Dokuments dauert zu lange.</translation>
    </message>
    <message id="mirelle-vw-password_title">
        <source>Password</source>
        <translation>Kennwort</translation>
    </message>
    <message id="mirelle-vw-password_prompt">
        <source>“%1” is protected by a password. Enter it to open the document.</source>
        <translation>„%1“ ist mit einem Kennwort geschützt. Geben Sie es ein, um das Dokument zu öffnen.</translation>
    </message>
    <message id="mirelle-vw-password_wrong">
        <source>Wrong password. Tries left: %1</source>
        <translation>Falsches Kennwort. Verbleibende Versuche: %1</translation>
    </message>
    <message id="mirelle-vw-error_protected">
        <source>This document is protected by a password and cannot be opened.</source>
        <translation>Dieses Dokument ist mit einem Kennwort geschützt und kann nicht geöffnet werden.</translation>
    </message>
    <message id="mirelle-vw-error_stopped">
        <source>The document viewer stopped unexpectedly.</source>
        <translation>Die Dokumentanzeige wurde unerwartet beendet.</translation>
    </message>
    <message id="mirelle-vw-error_unknown">
        <source>The document could not be opened.</source>
        <translation>Das Dokument konnte nicht geöffnet werden.</translation>
    </message>
    <message id="mirelle-vw-export_failed">
        <source>The PDF could not be saved.</source>
        <translation>Das PDF konnte nicht gespeichert werden.</translation>
    </message>
    <message id="mirelle-vw-export_pdf">
        <source>Export as PDF</source>
        <translation>Als PDF exportieren</translation>
    </message>
    <message id="mirelle-vw-exported">
        <source>Saved as %1</source>
        <translation>Gespeichert als %1</translation>
    </message>
    <message id="mirelle-vw-find">
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message id="mirelle-vw-find_close">
        <source>Close search</source>
        <translation>Suche schließen</translation>
    </message>
    <message id="mirelle-vw-find_next">
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message id="mirelle-vw-find_placeholder">
        <source>Find in document</source>
        <translation>Im Dokument suchen</translation>
    </message>
    <message id="mirelle-vw-find_previous">
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message id="mirelle-vw-fit_width">
        <source>Fit width</source>
        <translation>An Breite anpassen</translation>
    </message>
    <message id="mirelle-vw-go_to_page">
        <source>Go to page</source>
        <translation>Gehe zu Seite</translation>
    </message>
    <message id="mirelle-vw-loading">
        <source>Opening %1…</source>
        <translation>%1 wird geöffnet…</translation>
    </message>
    <message id="mirelle-vw-menu">
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message id="mirelle-vw-next_slide">
        <source>Next slide</source>
        <translation>Nächste Folie</translation>
    </message>
    <message id="mirelle-vw-not_found">
        <source>&quot;%1&quot; was not found.</source>
        <translation>„%1“ wurde nicht gefunden.</translation>
    </message>
    <message id="mirelle-vw-open_link">
        <source>Open %1?</source>
        <translation>%1 öffnen?</translation>
    </message>
    <message id="mirelle-vw-page_indicator">
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message id="mirelle-vw-password_wrong_again">
        <source>The password is not right. Try again.</source>
        <translation>Das Kennwort ist nicht richtig. Versuchen Sie es noch einmal.</translation>
    </message>
    <message id="mirelle-vw-previous_slide">
        <source>Previous slide</source>
        <translation>Vorherige Folie</translation>
    </message>
    <message id="mirelle-vw-reopen">
        <source>Reopen</source>
        <translation>Erneut öffnen</translation>
    </message>
    <message id="mirelle-vw-zoom_in">
        <source>Zoom in</source>
        <translation>Vergrößern</translation>
    </message>
    <message id="mirelle-vw-zoom_out">
        <source>Zoom out</source>
        <translation>Verkleinern</translation>
    </message>
    <message id="mirelle-vw-save_full">
        <source>The folder is full.</source>
        <translation>Der Ordner ist voll.</translation>
    </message>
    <message id="mirelle-vw-save_read_only">
        <source>This folder is read-only.</source>
        <translation>Dieser Ordner ist schreibgeschützt.</translation>
    </message>
    <message id="mirelle-vw-save_folder_denied">
        <source>You may not write to this folder.</source>
        <translation>Sie dürfen in diesen Ordner nicht schreiben.</translation>
    </message>
    <message id="mirelle-vw-save_document_denied">
        <source>You may not change this document.</source>
        <translation>Sie dürfen dieses Dokument nicht ändern.</translation>
    </message>
    <message id="mirelle-vw-save_protected">
        <source>This document is protected against changes.</source>
        <translation>Dieses Dokument ist gegen Änderungen geschützt.</translation>
    </message>
    <message id="mirelle-vw-save_failed_because">
        <source>The document could not be saved: %1</source>
        <translation>Das Dokument konnte nicht gespeichert werden: %1</translation>
    </message>
    <message id="mirelle-vw-save_office_failed">
        <source>The office could not save this document.</source>
        <translation>Das Office-Programm konnte dieses Dokument nicht speichern.</translation>
    </message>
    <message id="mirelle-vw-save_office_stopped">
        <source>The office stopped while saving. The document is unchanged.</source>
        <translation>Das Office-Programm wurde beim Speichern beendet. Das Dokument ist unverändert.</translation>
    </message>
    <message id="mirelle-vw-save_format">
        <source>The office cannot save documents of this kind.</source>
        <translation>Das Office-Programm kann Dokumente dieser Art nicht speichern.</translation>
    </message>
    <message id="mirelle-vw-save">
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message id="mirelle-vw-saved">
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message id="mirelle-vw-save_failed">
        <source>Not saved. %1</source>
        <translation>Nicht gespeichert. %1</translation>
    </message>
    <message id="mirelle-vw-discard">
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message id="mirelle-vw-cancel">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="mirelle-vw-unsaved_title">
        <source>Unsaved changes</source>
        <translation>Nicht gespeicherte Änderungen</translation>
    </message>
    <message id="mirelle-vw-unsaved_question">
        <source>%1 has changes that are not saved. Save them before leaving?</source>
        <translation>%1 hat Änderungen, die nicht gespeichert sind. Vor dem Verlassen speichern?</translation>
    </message>
    <message id="mirelle-vw-recover">
        <source>Recover unsaved changes</source>
        <translation>Nicht gespeicherte Änderungen wiederherstellen</translation>
    </message>
    <message id="mirelle-vw-recovery_question">
        <source>This document had changes that were not saved when the office or the application stopped.</source>
        <translation>Dieses Dokument hatte Änderungen, die nicht gespeichert waren, als das Office-Programm oder die Anwendung endete.</translation>
    </message>
    <message id="mirelle-vw-locked_unknown">
        <source>Opened by someone else</source>
        <translation>Von jemand anderem geöffnet</translation>
    </message>
    <message id="mirelle-vw-locked_by">
        <source>Locked by %1</source>
        <translation>Gesperrt von %1</translation>
    </message>
    <message id="mirelle-vw-locked_by_since">
        <source>Locked by %1 since %2</source>
        <translation>Gesperrt von %1 seit %2</translation>
    </message>
    <message id="mirelle-vw-readonly_file">
        <source>You may not change this file.</source>
        <translation>Sie dürfen diese Datei nicht ändern.</translation>
    </message>
    <message id="mirelle-vw-readonly_folder">
        <source>You may not change files in this folder.</source>
        <translation>Sie dürfen in diesem Ordner keine Dateien ändern.</translation>
    </message>
    <message id="mirelle-vw-readonly_format">
        <source>%1 documents cannot be saved.</source>
        <translation>%1-Dokumente können nicht gespeichert werden.</translation>
    </message>
    <message id="mirelle-vw-readonly_no_format">
        <source>Documents of this kind cannot be saved.</source>
        <translation>Dokumente dieser Art können nicht gespeichert werden.</translation>
    </message>
    <message id="mirelle-vw-readonly_opened">
        <source>The office opened this document read-only.</source>
        <translation>Das Office hat dieses Dokument schreibgeschützt geöffnet.</translation>
    </message>
    <message id="mirelle-vw-edit_anyway">
        <source>Edit anyway</source>
        <translation>Trotzdem bearbeiten</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_question">
        <source>%1 may still have this document open. Changes made there and here at the same time can be lost. Edit it anyway?</source>
        <translation>%1 hat dieses Dokument vielleicht noch geöffnet. Gleichzeitige Änderungen dort und hier können verloren gehen. Trotzdem bearbeiten?</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_failed">
        <source>The lock could not be removed.</source>
        <translation>Die Sperre konnte nicht entfernt werden.</translation>
    </message>
    <message id="mirelle-vw-edit">
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="mirelle-vw-undo">
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message id="mirelle-vw-redo">
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message id="mirelle-vw-bold">
        <source>Bold</source>
        <translation>Fett</translation>
    </message>
    <message id="mirelle-vw-italic">
        <source>Italic</source>
        <translation>Kursiv</translation>
    </message>
    <message id="mirelle-vw-underline">
        <source>Underline</source>
        <translation>Unterstrichen</translation>
    </message>
    <message id="mirelle-vw-copy">
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message id="mirelle-vw-paste">
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message id="mirelle-vw-cut">
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message id="mirelle-vw-someone_else">
        <source>Someone else</source>
        <translation>Jemand anderes</translation>
    </message>
</context>
</TS>
