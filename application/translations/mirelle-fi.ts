<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi">
<context>
    <name></name>
    <message id="mirelle-ap-name">
        <source>Mirelle Documents</source>
        <translation>Mirelle Asiakirjat</translation>
    </message>
    <message id="mirelle-bt-cancel">
        <source>Cancel</source>
        <translation>Peruuta</translation>
    </message>
    <message id="mirelle-bt-clear_search">
        <source>Clear search</source>
        <translation>Tyhjennä haku</translation>
    </message>
    <message id="mirelle-bt-delete">
        <source>Delete</source>
        <translation>Poista</translation>
    </message>
    <message id="mirelle-bt-refresh">
        <source>Refresh</source>
        <translation>Päivitä</translation>
    </message>
    <message id="mirelle-he-delete_title">
        <source>Delete document?</source>
        <translation>Poistetaanko asiakirja?</translation>
    </message>
    <message id="mirelle-he-localfiles_title">
        <source>Documents</source>
        <translation>Asiakirjat</translation>
    </message>
    <message id="mirelle-la-badge_other">
        <source>FILE</source>
        <translation>TIEDOSTO</translation>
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
        <translation>TAULUKKO</translation>
    </message>
    <message id="mirelle-la-badge_slides">
        <source>SLIDES</source>
        <translation>ESITYS</translation>
    </message>
    <message id="mirelle-la-badge_text">
        <source>DOC</source>
        <translation>TEKSTI</translation>
    </message>
    <message id="mirelle-la-class_drawing">
        <source>Drawing</source>
        <translation>Piirros</translation>
    </message>
    <message id="mirelle-la-class_other">
        <source>Document</source>
        <translation>Asiakirja</translation>
    </message>
    <message id="mirelle-la-class_pdf">
        <source>PDF document</source>
        <translation>PDF-asiakirja</translation>
    </message>
    <message id="mirelle-la-class_plain">
        <source>Plain text</source>
        <translation>Pelkkä teksti</translation>
    </message>
    <message id="mirelle-la-class_sheet">
        <source>Spreadsheet</source>
        <translation>Laskentataulukko</translation>
    </message>
    <message id="mirelle-la-class_slides">
        <source>Presentation</source>
        <translation>Esitys</translation>
    </message>
    <message id="mirelle-la-class_text">
        <source>Text document</source>
        <translation>Tekstiasiakirja</translation>
    </message>
    <message id="mirelle-la-delete_question">
        <source>"%1" will be removed from this device. This cannot be undone.</source>
        <translation>”%1” poistetaan tästä laitteesta. Toimintoa ei voi perua.</translation>
    </message>
    <message id="mirelle-la-details_kind_suffix">
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="mirelle-la-details_mime">
        <source>MIME type</source>
        <translation>MIME-tyyppi</translation>
    </message>
    <message id="mirelle-la-details_path">
        <source>Path</source>
        <translation>Polku</translation>
    </message>
    <message id="mirelle-la-details_read">
        <source>Last read</source>
        <translation>Viimeksi luettu</translation>
    </message>
    <message id="mirelle-la-details_size">
        <source>Size</source>
        <translation>Koko</translation>
    </message>
    <message id="mirelle-la-details_type">
        <source>Type</source>
        <translation>Tyyppi</translation>
    </message>
    <message id="mirelle-la-document_details">
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message id="mirelle-la-empty_folder">
        <source>Folder “%1”: %2</source>
        <translation>Kansio ”%1”: %2</translation>
    </message>
    <message id="mirelle-la-empty_how">
        <source>Copy or save office documents into this folder; they appear here by themselves.</source>
        <translation>Kopioi tai tallenna toimistoasiakirjoja tähän kansioon; ne näkyvät täällä itsestään.</translation>
    </message>
    <message id="mirelle-la-export_done">
        <source>Saved as “%1” in %2.</source>
        <translation>Tallennettu nimellä ”%1” kansioon %2.</translation>
    </message>
    <message id="mirelle-la-export_failed">
        <source>“%1” could not be exported as PDF.</source>
        <translation>Tiedostoa ”%1” ei voitu viedä PDF-muotoon.</translation>
    </message>
    <message id="mirelle-la-export_office_failed">
        <source>The office component could not be started.</source>
        <translation>Toimisto-osaa ei voitu käynnistää.</translation>
    </message>
    <message id="mirelle-la-export_open_failed">
        <source>The document could not be opened. It may be damaged or protected with a password.</source>
        <translation>Asiakirjaa ei voitu avata. Se voi olla vioittunut tai salasanalla suojattu.</translation>
    </message>
    <message id="mirelle-la-export_opening">
        <source>Opening “%1”…</source>
        <translation>Avataan ”%1”…</translation>
    </message>
    <message id="mirelle-la-export_save_failed">
        <source>The PDF could not be written. Check that the folder can be written to and has free space.</source>
        <translation>PDF-tiedostoa ei voitu kirjoittaa. Tarkista, että kansioon voi kirjoittaa ja siinä on vapaata tilaa.</translation>
    </message>
    <message id="mirelle-la-export_saving">
        <source>Saving “%1”…</source>
        <translation>Tallennetaan ”%1”…</translation>
    </message>
    <message id="mirelle-la-export_starting">
        <source>Starting the office…</source>
        <translation>Toimisto-ohjelmaa käynnistetään…</translation>
    </message>
    <message id="mirelle-la-localfiles_description">
        <source>No documents here yet. Office documents you put into your documents folder show up in this list.</source>
        <translation>Täällä ei ole vielä asiakirjoja. Asiakirjakansioosi lisäämäsi toimistoasiakirjat näkyvät tässä luettelossa.</translation>
    </message>
    <message id="mirelle-la-no_matches">
        <source>No documents match</source>
        <translation>Ei hakua vastaavia asiakirjoja</translation>
    </message>
    <message id="mirelle-la-pull_refresh">
        <source>Pull down to refresh</source>
        <translation>Päivitä vetämällä alas</translation>
    </message>
    <message id="mirelle-la-read_day_month">
        <source>d MMM</source>
        <translation>d.M.</translation>
    </message>
    <message id="mirelle-la-read_day_month_year">
        <source>d MMM yyyy</source>
        <translation>d.M.yyyy</translation>
    </message>
    <message id="mirelle-la-read_today">
        <source>Today %1</source>
        <translation>Tänään %1</translation>
    </message>
    <message id="mirelle-la-read_yesterday">
        <source>Yesterday</source>
        <translation>Eilen</translation>
    </message>
    <message id="mirelle-la-release_refresh">
        <source>Release to refresh</source>
        <translation>Päivitä päästämällä irti</translation>
    </message>
    <message id="mirelle-la-size_bytes">
        <source>%1 B</source>
        <translation>%1 t</translation>
    </message>
    <message id="mirelle-la-size_exact">
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 tavua)</translation>
    </message>
    <message id="mirelle-la-size_gb">
        <source>%1 GB</source>
        <translation>%1 Gt</translation>
    </message>
    <message id="mirelle-la-size_kb">
        <source>%1 kB</source>
        <translation>%1 kt</translation>
    </message>
    <message id="mirelle-la-size_mb">
        <source>%1 MB</source>
        <translation>%1 Mt</translation>
    </message>
    <message id="mirelle-la-sort_date">
        <source>Last read</source>
        <translation>Viimeksi luettu</translation>
    </message>
    <message id="mirelle-la-sort_name">
        <source>Name</source>
        <translation>Nimi</translation>
    </message>
    <message id="mirelle-la-sort_type">
        <source>Type</source>
        <translation>Tyyppi</translation>
    </message>
    <message id="mirelle-me-details">
        <source>Details</source>
        <translation>Tiedot</translation>
    </message>
    <message id="mirelle-me-export_pdf">
        <source>Export as PDF</source>
        <translation>Vie PDF-tiedostoksi</translation>
    </message>
    <message id="mirelle-me-open">
        <source>Open</source>
        <translation>Avaa</translation>
    </message>
    <message id="mirelle-ph-search">
        <source>Search by file name</source>
        <translation>Hae tiedostonimellä</translation>
    </message>
    <message id="mirelle-vw-back">
        <source>Back</source>
        <translation>Takaisin</translation>
    </message>
    <message id="mirelle-vw-copied">
        <source>Text copied to the clipboard</source>
        <translation>Teksti kopioitu leikepöydälle</translation>
    </message>
    <message id="mirelle-vw-copy_text">
        <source>Copy text</source>
        <translation>Kopioi teksti</translation>
    </message>
    <message id="mirelle-vw-error_damaged">
        <source>This document is damaged and cannot be opened.</source>
        <translation>Tämä asiakirja on vioittunut, eikä sitä voi avata.</translation>
    </message>
    <message id="mirelle-vw-error_empty">
        <source>This document is empty</source>
        <translation>Tämä asiakirja on tyhjä</translation>
    </message>
    <message id="mirelle-vw-error_missing">
        <source>This document cannot be found. It may have been moved or deleted.</source>
        <translation>Asiakirjaa ei löydy. Se on ehkä siirretty tai poistettu.</translation>
    </message>
    <message id="mirelle-vw-error_not_responding">
        <source>The document is taking too long to open.</source>
        <translation>Asiakirjan avaaminen kestää liian kauan.</translation>
    </message>
    <message id="mirelle-vw-password_title">
        <source>Password</source>
        <translation>Salasana</translation>
    </message>
    <message id="mirelle-vw-password_prompt">
        <source>“%1” is protected by a password. Enter it to open the document.</source>
        <translation>”%1” on suojattu salasanalla. Anna se avataksesi asiakirjan.</translation>
    </message>
    <message id="mirelle-vw-password_wrong">
        <source>Wrong password. Tries left: %1</source>
        <translation>Väärä salasana. Yrityksiä jäljellä: %1</translation>
    </message>
    <message id="mirelle-vw-error_protected">
        <source>This document is protected by a password and cannot be opened.</source>
        <translation>Tämä asiakirja on suojattu salasanalla, eikä sitä voi avata.</translation>
    </message>
    <message id="mirelle-vw-error_stopped">
        <source>The document viewer stopped unexpectedly.</source>
        <translation>Asiakirjan näyttö pysähtyi odottamatta.</translation>
    </message>
    <message id="mirelle-vw-error_unknown">
        <source>The document could not be opened.</source>
        <translation>Asiakirjaa ei voitu avata.</translation>
    </message>
    <message id="mirelle-vw-export_failed">
        <source>The PDF could not be saved.</source>
        <translation>PDF-tiedostoa ei voitu tallentaa.</translation>
    </message>
    <message id="mirelle-vw-export_pdf">
        <source>Export as PDF</source>
        <translation>Vie PDF-muodossa</translation>
    </message>
    <message id="mirelle-vw-exported">
        <source>Saved as %1</source>
        <translation>Tallennettu nimellä %1</translation>
    </message>
    <message id="mirelle-vw-find">
        <source>Find</source>
        <translation>Etsi</translation>
    </message>
    <message id="mirelle-vw-find_close">
        <source>Close search</source>
        <translation>Sulje haku</translation>
    </message>
    <message id="mirelle-vw-find_next">
        <source>Next</source>
        <translation>Seuraava</translation>
    </message>
    <message id="mirelle-vw-find_placeholder">
        <source>Find in document</source>
        <translation>Etsi asiakirjasta</translation>
    </message>
    <message id="mirelle-vw-find_previous">
        <source>Previous</source>
        <translation>Edellinen</translation>
    </message>
    <message id="mirelle-vw-fit_width">
        <source>Fit width</source>
        <translation>Sovita leveyteen</translation>
    </message>
    <message id="mirelle-vw-go_to_page">
        <source>Go to page</source>
        <translation>Siirry sivulle</translation>
    </message>
    <message id="mirelle-vw-loading">
        <source>Opening %1…</source>
        <translation>Avataan %1…</translation>
    </message>
    <message id="mirelle-vw-menu">
        <source>More</source>
        <translation>Lisää</translation>
    </message>
    <message id="mirelle-vw-next_slide">
        <source>Next slide</source>
        <translation>Seuraava dia</translation>
    </message>
    <message id="mirelle-vw-not_found">
        <source>&quot;%1&quot; was not found.</source>
        <translation>Hakua ”%1” ei löytynyt.</translation>
    </message>
    <message id="mirelle-vw-open_link">
        <source>Open %1?</source>
        <translation>Avataanko %1?</translation>
    </message>
    <message id="mirelle-vw-page_indicator">
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
    </message>
    <message id="mirelle-vw-password_wrong_again">
        <source>The password is not right. Try again.</source>
        <translation>Salasana on väärä. Yritä uudelleen.</translation>
    </message>
    <message id="mirelle-vw-previous_slide">
        <source>Previous slide</source>
        <translation>Edellinen dia</translation>
    </message>
    <message id="mirelle-vw-reopen">
        <source>Reopen</source>
        <translation>Avaa uudelleen</translation>
    </message>
    <message id="mirelle-vw-zoom_in">
        <source>Zoom in</source>
        <translation>Lähennä</translation>
    </message>
    <message id="mirelle-vw-zoom_out">
        <source>Zoom out</source>
        <translation>Loitonna</translation>
    </message>
    <message id="mirelle-vw-save_full">
        <source>The folder is full.</source>
        <translation>Kansio on täynnä.</translation>
    </message>
    <message id="mirelle-vw-save_read_only">
        <source>This folder is read-only.</source>
        <translation>Tähän kansioon voi vain lukea.</translation>
    </message>
    <message id="mirelle-vw-save_folder_denied">
        <source>You may not write to this folder.</source>
        <translation>Sinulla ei ole oikeutta kirjoittaa tähän kansioon.</translation>
    </message>
    <message id="mirelle-vw-save_document_denied">
        <source>You may not change this document.</source>
        <translation>Sinulla ei ole oikeutta muuttaa tätä asiakirjaa.</translation>
    </message>
    <message id="mirelle-vw-save_protected">
        <source>This document is protected against changes.</source>
        <translation>Tämä asiakirja on suojattu muutoksilta.</translation>
    </message>
    <message id="mirelle-vw-save_failed_because">
        <source>The document could not be saved: %1</source>
        <translation>Asiakirjaa ei voitu tallentaa: %1</translation>
    </message>
    <message id="mirelle-vw-save_office_failed">
        <source>The office could not save this document.</source>
        <translation>Toimisto-ohjelma ei voinut tallentaa tätä asiakirjaa.</translation>
    </message>
    <message id="mirelle-vw-save_office_stopped">
        <source>The office stopped while saving. The document is unchanged.</source>
        <translation>Toimisto-ohjelma pysähtyi tallennettaessa. Asiakirja on ennallaan.</translation>
    </message>
    <message id="mirelle-vw-save_format">
        <source>The office cannot save documents of this kind.</source>
        <translation>Toimisto-ohjelma ei osaa tallentaa tämänlaisia asiakirjoja.</translation>
    </message>
    <message id="mirelle-vw-save">
        <source>Save</source>
        <translation>Tallenna</translation>
    </message>
    <message id="mirelle-vw-saved">
        <source>Saved</source>
        <translation>Tallennettu</translation>
    </message>
    <message id="mirelle-vw-save_failed">
        <source>Not saved. %1</source>
        <translation>Ei tallennettu. %1</translation>
    </message>
    <message id="mirelle-vw-discard">
        <source>Discard</source>
        <translation>Hylkää</translation>
    </message>
    <message id="mirelle-vw-cancel">
        <source>Cancel</source>
        <translation>Peruuta</translation>
    </message>
    <message id="mirelle-vw-unsaved_title">
        <source>Unsaved changes</source>
        <translation>Tallentamattomia muutoksia</translation>
    </message>
    <message id="mirelle-vw-unsaved_question">
        <source>%1 has changes that are not saved. Save them before leaving?</source>
        <translation>Asiakirjassa %1 on tallentamattomia muutoksia. Tallennetaanko ne ennen poistumista?</translation>
    </message>
    <message id="mirelle-vw-recover">
        <source>Recover unsaved changes</source>
        <translation>Palauta tallentamattomat muutokset</translation>
    </message>
    <message id="mirelle-vw-recovery_question">
        <source>This document had changes that were not saved when the office or the application stopped.</source>
        <translation>Tässä asiakirjassa oli muutoksia, joita ei ollut tallennettu, kun toimisto-ohjelma tai sovellus pysähtyi.</translation>
    </message>
    <message id="mirelle-vw-locked_unknown">
        <source>Opened by someone else</source>
        <translation>Jonkun muun avaama</translation>
    </message>
    <message id="mirelle-vw-locked_by">
        <source>Locked by %1</source>
        <translation>Lukinnut: %1</translation>
    </message>
    <message id="mirelle-vw-locked_by_since">
        <source>Locked by %1 since %2</source>
        <translation>Lukinnut: %1, %2 alkaen</translation>
    </message>
    <message id="mirelle-vw-readonly_file">
        <source>You may not change this file.</source>
        <translation>Et voi muuttaa tätä tiedostoa.</translation>
    </message>
    <message id="mirelle-vw-readonly_folder">
        <source>You may not change files in this folder.</source>
        <translation>Et voi muuttaa tämän kansion tiedostoja.</translation>
    </message>
    <message id="mirelle-vw-readonly_format">
        <source>%1 documents cannot be saved.</source>
        <translation>%1-asiakirjoja ei voi tallentaa.</translation>
    </message>
    <message id="mirelle-vw-readonly_no_format">
        <source>Documents of this kind cannot be saved.</source>
        <translation>Tämänlaisia asiakirjoja ei voi tallentaa.</translation>
    </message>
    <message id="mirelle-vw-readonly_opened">
        <source>The office opened this document read-only.</source>
        <translation>Toimisto avasi tämän asiakirjan vain luku -tilassa.</translation>
    </message>
    <message id="mirelle-vw-edit_anyway">
        <source>Edit anyway</source>
        <translation>Muokkaa silti</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_question">
        <source>%1 may still have this document open. Changes made there and here at the same time can be lost. Edit it anyway?</source>
        <translation>%1 saattaa yhä pitää tätä asiakirjaa auki. Samanaikaiset muutokset siellä ja täällä voivat kadota. Muokataanko silti?</translation>
    </message>
    <message id="mirelle-vw-edit_anyway_failed">
        <source>The lock could not be removed.</source>
        <translation>Lukitusta ei voitu poistaa.</translation>
    </message>
    <message id="mirelle-vw-edit">
        <source>Edit</source>
        <translation>Muokkaa</translation>
    </message>
    <message id="mirelle-vw-undo">
        <source>Undo</source>
        <translation>Kumoa</translation>
    </message>
    <message id="mirelle-vw-redo">
        <source>Redo</source>
        <translation>Tee uudelleen</translation>
    </message>
    <message id="mirelle-vw-bold">
        <source>Bold</source>
        <translation>Lihavointi</translation>
    </message>
    <message id="mirelle-vw-italic">
        <source>Italic</source>
        <translation>Kursivointi</translation>
    </message>
    <message id="mirelle-vw-underline">
        <source>Underline</source>
        <translation>Alleviivaus</translation>
    </message>
    <message id="mirelle-vw-copy">
        <source>Copy</source>
        <translation>Kopioi</translation>
    </message>
    <message id="mirelle-vw-paste">
        <source>Paste</source>
        <translation>Liitä</translation>
    </message>
    <message id="mirelle-vw-cut">
        <source>Cut</source>
        <translation>Leikkaa</translation>
    </message>
    <message id="mirelle-vw-someone_else">
        <source>Someone else</source>
        <translation>Joku muu</translation>
    </message>
</context>
</TS>
