<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="mirelle-ap-name">
        <source>Mirelle Documents</source>
        <translation>Mirelle Documents</translation>
    </message>
    <message id="mirelle-bt-cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="mirelle-bt-clear_search">
        <source>Clear search</source>
        <translation>Clear search</translation>
    </message>
    <message id="mirelle-bt-delete">
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message id="mirelle-bt-refresh">
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message id="mirelle-he-delete_title">
        <source>Delete document?</source>
        <translation>Delete document?</translation>
    </message>
    <message id="mirelle-he-localfiles_title">
        <source>Documents</source>
        <translation>Documents</translation>
    </message>
    <message id="mirelle-la-badge_other">
        <source>FILE</source>
        <translation>FILE</translation>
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
        <translation>SHEET</translation>
    </message>
    <message id="mirelle-la-badge_slides">
        <source>SLIDES</source>
        <translation>SLIDES</translation>
    </message>
    <message id="mirelle-la-badge_text">
        <source>DOC</source>
        <translation>DOC</translation>
    </message>
    <message id="mirelle-la-class_drawing">
        <source>Drawing</source>
        <translation>Drawing</translation>
    </message>
    <message id="mirelle-la-class_other">
        <source>Document</source>
        <translation>Document</translation>
    </message>
    <message id="mirelle-la-class_pdf">
        <source>PDF document</source>
        <translation>PDF document</translation>
    </message>
    <message id="mirelle-la-class_plain">
        <source>Plain text</source>
        <translation>Plain text</translation>
    </message>
    <message id="mirelle-la-class_sheet">
        <source>Spreadsheet</source>
        <translation>Spreadsheet</translation>
    </message>
    <message id="mirelle-la-class_slides">
        <source>Presentation</source>
        <translation>Presentation</translation>
    </message>
    <message id="mirelle-la-class_text">
        <source>Text document</source>
        <translation>Text document</translation>
    </message>
    <message id="mirelle-la-delete_question">
        <source>"%1" will be removed from this device. This cannot be undone.</source>
        <translation>"%1" will be removed from this device. This cannot be undone.</translation>
    </message>
    <message id="mirelle-la-details_kind_suffix">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="mirelle-la-details_mime">
        <source>MIME type</source>
        <translation>MIME type</translation>
    </message>
    <message id="mirelle-la-details_path">
        <source>Path</source>
        <translation>Path</translation>
    </message>
    <message id="mirelle-la-details_read">
        <source>Last read</source>
        <translation>Last read</translation>
    </message>
    <message id="mirelle-la-details_size">
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message id="mirelle-la-details_type">
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message id="mirelle-la-document_details">
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message id="mirelle-la-empty_folder">
        <source>Folder “%1”: %2</source>
        <translation>Folder “%1”: %2</translation>
    </message>
    <message id="mirelle-la-empty_how">
        <source>Copy or save office documents into this folder; they appear here by themselves.</source>
        <translation>Copy or save office documents into this folder; they appear here by themselves.</translation>
    </message>
    <message id="mirelle-la-export_done">
        <source>Saved as “%1” in %2.</source>
        <translation>Saved as “%1” in %2.</translation>
    </message>
    <message id="mirelle-la-export_failed">
        <source>“%1” could not be exported as PDF.</source>
        <translation>“%1” could not be exported as PDF.</translation>
    </message>
    <message id="mirelle-la-export_office_failed">
        <source>The office component could not be started.</source>
        <translation>The office component could not be started.</translation>
    </message>
    <message id="mirelle-la-export_open_failed">
        <source>The document could not be opened. It may be damaged or protected with a password.</source>
        <translation>The document could not be opened. It may be damaged or protected with a password.</translation>
    </message>
    <message id="mirelle-la-export_opening">
        <source>Opening “%1”…</source>
        <translation>Opening “%1”…</translation>
    </message>
    <message id="mirelle-la-export_save_failed">
        <source>The PDF could not be written. Check that the folder can be written to and has free space.</source>
        <translation>The PDF could not be written. Check that the folder can be written to and has free space.</translation>
    </message>
    <message id="mirelle-la-export_saving">
        <source>Saving “%1”…</source>
        <translation>Saving “%1”…</translation>
    </message>
    <message id="mirelle-la-export_starting">
        <source>Starting the office…</source>
        <translation>Starting the office…</translation>
    </message>
    <message id="mirelle-la-localfiles_description">
        <source>No documents here yet. Office documents you put into your documents folder show up in this list.</source>
        <translation>No documents here yet. Office documents you put into your documents folder show up in this list.</translation>
    </message>
    <message id="mirelle-la-no_matches">
        <source>No documents match</source>
        <translation>No documents match</translation>
    </message>
    <message id="mirelle-la-pull_refresh">
        <source>Pull down to refresh</source>
        <translation>Pull down to refresh</translation>
    </message>
    <message id="mirelle-la-read_day_month">
        <source>d MMM</source>
        <translation>d MMM</translation>
    </message>
    <message id="mirelle-la-read_day_month_year">
        <source>d MMM yyyy</source>
        <translation>d MMM yyyy</translation>
    </message>
    <message id="mirelle-la-read_today">
        <source>Today %1</source>
        <translation>Today %1</translation>
    </message>
    <message id="mirelle-la-read_yesterday">
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message id="mirelle-la-release_refresh">
        <source>Release to refresh</source>
        <translation>Release to refresh</translation>
    </message>
    <message id="mirelle-la-size_bytes">
        <source>%1 B</source>
        <translation>%1 B</translation>
    </message>
    <message id="mirelle-la-size_exact">
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 bytes)</translation>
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
        <translation>Last read</translation>
    </message>
    <message id="mirelle-la-sort_name">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="mirelle-la-sort_type">
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message id="mirelle-me-details">
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message id="mirelle-me-export_pdf">
        <source>Export as PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message id="mirelle-me-open">
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message id="mirelle-ph-search">
        <source>Search by file name</source>
        <translation>Search by file name</translation>
    </message>
    <message id="mirelle-vw-back">
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message id="mirelle-vw-copied">
        <source>Text copied to the clipboard</source>
        <translation>Text copied to the clipboard</translation>
    </message>
    <message id="mirelle-vw-copy_text">
        <source>Copy text</source>
        <translation>Copy text</translation>
    </message>
    <message id="mirelle-vw-error_damaged">
        <source>This document is damaged and cannot be opened.</source>
        <translation>This document is damaged and cannot be opened.</translation>
    </message>
    <message id="mirelle-vw-error_empty">
        <source>This document is empty</source>
        <translation>This document is empty</translation>
    </message>
    <message id="mirelle-vw-error_missing">
        <source>This document cannot be found. It may have been moved or deleted.</source>
        <translation>This document cannot be found. It may have been moved or deleted.</translation>
    </message>
    <message id="mirelle-vw-error_not_responding">
        <source>The document is taking too long to open.</source>
        <translation>The document is taking too long to open.</translation>
    </message>
    <message id="mirelle-vw-password_title">
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message id="mirelle-vw-password_prompt">
        <source>“%1” is protected by a password. Enter it to open the document.</source>
        <translation>“%1” is protected by a password. Enter it to open the document.</translation>
    </message>
    <message id="mirelle-vw-password_wrong">
        <source>Wrong password. Tries left: %1</source>
        <translation>Wrong password. Tries left: %1</translation>
    </message>
    <message id="mirelle-vw-error_protected">
        <source>This document is protected by a password and cannot be opened.</source>
        <translation>This document is protected by a password and cannot be opened.</translation>
    </message>
    <message id="mirelle-vw-error_stopped">
        <source>The document viewer stopped unexpectedly.</source>
        <translation>The document viewer stopped unexpectedly.</translation>
    </message>
    <message id="mirelle-vw-error_unknown">
        <source>The document could not be opened.</source>
        <translation>The document could not be opened.</translation>
    </message>
    <message id="mirelle-vw-export_failed">
        <source>The PDF could not be saved.</source>
        <translation>The PDF could not be saved.</translation>
    </message>
    <message id="mirelle-vw-export_pdf">
        <source>Export as PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message id="mirelle-vw-exported">
        <source>Saved as %1</source>
        <translation>Saved as %1</translation>
    </message>
    <message id="mirelle-vw-find">
        <source>Find</source>
        <translation>Find</translation>
    </message>
    <message id="mirelle-vw-find_close">
        <source>Close search</source>
        <translation>Close search</translation>
    </message>
    <message id="mirelle-vw-find_next">
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message id="mirelle-vw-find_placeholder">
        <source>Find in document</source>
        <translation>Find in document</translation>
    </message>
    <message id="mirelle-vw-find_previous">
        <source>Previous</source>
        <translation>Previous</translation>
    </message>
    <message id="mirelle-vw-fit_width">
        <source>Fit width</source>
        <translation>Fit width</translation>
    </message>
    <message id="mirelle-vw-go_to_page">
        <source>Go to page</source>
        <translation>Go to page</translation>
    </message>
    <message id="mirelle-vw-loading">
        <source>Opening %1…</source>
        <translation>Opening %1…</translation>
    </message>
    <message id="mirelle-vw-menu">
        <source>More</source>
        <translation>More</translation>
    </message>
    <message id="mirelle-vw-next_slide">
        <source>Next slide</source>
        <translation>Next slide</translation>
    </message>
    <message id="mirelle-vw-not_found">
        <source>&quot;%1&quot; was not found.</source>
        <translation>&quot;%1&quot; was not found.</translation>
    </message>
    <message id="mirelle-vw-open_link">
        <source>Open %1?</source>
        <translation>Open %1?</translation>
    </message>
    <message id="mirelle-vw-page_indicator">
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message id="mirelle-vw-password_wrong_again">
        <source>The password is not right. Try again.</source>
        <translation>The password is not right. Try again.</translation>
    </message>
    <message id="mirelle-vw-previous_slide">
        <source>Previous slide</source>
        <translation>Previous slide</translation>
    </message>
    <message id="mirelle-vw-reopen">
        <source>Reopen</source>
        <translation>Reopen</translation>
    </message>
    <message id="mirelle-vw-zoom_in">
        <source>Zoom in</source>
        <translation>Zoom in</translation>
    </message>
    <message id="mirelle-vw-zoom_out">
        <source>Zoom out</source>
        <translation>Zoom out</translation>
    </message>
    <message id="mirelle-vw-save_full">
        <source>The folder is full.</source>
        <translation>The folder is full.</translation>
    </message>
    <message id="mirelle-vw-save_read_only">
        <source>This folder is read-only.</source>
        <translation>This folder is read-only.</translation>
    </message>
    <message id="mirelle-vw-save_folder_denied">
        <source>You may not write to this folder.</source>
        <translation>You may not write to this folder.</translation>
    </message>
    <message id="mirelle-vw-save_document_denied">
        <source>You may not change this document.</source>
        <translation>You may not change this document.</translation>
    </message>
    <message id="mirelle-vw-save_protected">
        <source>This document is protected against changes.</source>
        <translation>This document is protected against changes.</translation>
    </message>
    <message id="mirelle-vw-save_failed_because">
        <source>The document could not be saved: %1</source>
        <translation>The document could not be saved: %1</translation>
    </message>
    <message id="mirelle-vw-save_office_failed">
        <source>The office could not save this document.</source>
        <translation>The office could not save this document.</translation>
    </message>
    <message id="mirelle-vw-save_office_stopped">
        <source>The office stopped while saving. The document is unchanged.</source>
        <translation>The office stopped while saving. The document is unchanged.</translation>
    </message>
    <message id="mirelle-vw-save_format">
        <source>The office cannot save documents of this kind.</source>
        <translation>The office cannot save documents of this kind.</translation>
    </message>
    <message id="mirelle-vw-save">
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message id="mirelle-vw-saved">
        <source>Saved</source>
        <translation>Saved</translation>
    </message>
    <message id="mirelle-vw-save_failed">
        <source>Not saved. %1</source>
        <translation>Not saved. %1</translation>
    </message>
    <message id="mirelle-vw-discard">
        <source>Discard</source>
        <translation>Discard</translation>
    </message>
    <message id="mirelle-vw-cancel">
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="mirelle-vw-unsaved_title">
        <source>Unsaved changes</source>
        <translation>Unsaved changes</translation>
    </message>
    <message id="mirelle-vw-unsaved_question">
        <source>%1 has changes that are not saved. Save them before leaving?</source>
        <translation>%1 has changes that are not saved. Save them before leaving?</translation>
    </message>
    <message id="mirelle-vw-recover">
        <source>Recover unsaved changes</source>
        <translation>Recover unsaved changes</translation>
    </message>
    <message id="mirelle-vw-recovery_question">
        <source>This document had changes that were not saved when the office or the application stopped.</source>
        <translation>This document had changes that were not saved when the office or the application stopped.</translation>
    </message>
    <message id="mirelle-vw-locked_unknown">
        <source>Opened by someone else</source>
        <translation>Opened by someone else</translation>
    </message>
    <message id="mirelle-vw-locked_by">
        <source>Locked by %1</source>
        <translation>Locked by %1</translation>
    </message>
    <message id="mirelle-vw-locked_by_since">
        <source>Locked by %1 since %2</source>
        <translation>Locked by %1 since %2</translation>
    </message>
    <message id="mirelle-vw-readonly_file">
        <source>You may not change this file.</source>
        <translation>You may not change this file.</translation>
    </message>
    <message id="mirelle-vw-readonly_folder">
        <source>You may not change files in this folder.</source>
        <translation>You may not change files in this folder.</translation>
    </message>
    <message id="mirelle-vw-readonly_format">
        <source>%1 documents cannot be saved.</source>
        <translation>%1 documents cannot be saved.</translation>
    </message>
    <message id="mirelle-vw-readonly_no_format">
        <source>Documents of this kind cannot be saved.</source>
        <translation>Documents of this kind cannot be saved.</translation>
    </message>
    <message id="mirelle-vw-readonly_opened">
        <source>The office opened this document read-only.</source>
        <translation>The office opened this document read-only.</translation>
    </message>
    <message id="mirelle-vw-edit_anyway">
        <source>Edit anyway</source>
        <translation>Edit anyway</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_question">
        <source>%1 may still have this document open. Changes made there and here at the same time can be lost. Edit it anyway?</source>
        <translation>%1 may still have this document open. Changes made there and here at the same time can be lost. Edit it anyway?</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_failed">
        <source>The lock could not be removed.</source>
        <translation>The lock could not be removed.</translation>
    </message>
    <message id="mirelle-vw-edit">
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message id="mirelle-vw-undo">
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message id="mirelle-vw-redo">
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message id="mirelle-vw-bold">
        <source>Bold</source>
        <translation>Bold</translation>
    </message>
    <message id="mirelle-vw-italic">
        <source>Italic</source>
        <translation>Italic</translation>
    </message>
    <message id="mirelle-vw-underline">
        <source>Underline</source>
        <translation>Underline</translation>
    </message>
    <message id="mirelle-vw-copy">
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message id="mirelle-vw-paste">
        <source>Paste</source>
        <translation>Paste</translation>
    </message>
    <message id="mirelle-vw-cut">
        <source>Cut</source>
        <translation>Cut</translation>
    </message>
    <message id="mirelle-vw-someone_else">
        <source>Someone else</source>
        <translation>Someone else</translation>
    </message>
</context>
</TS>
