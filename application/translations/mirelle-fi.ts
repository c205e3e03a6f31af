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
    <message id="mirelle-la-delete_question">
        <source>"%1" will be removed from this device. This cannot be undone.</source>
        <translation>”%1” poistetaan tästä laitteesta. Toimintoa ei voi perua.</translation>
    </message>
    <message id="mirelle-la-document_details">
        <source>%1 · read %2</source>
        <translation>%1 · luettu %2</translation>
    </message>
    <message id="mirelle-la-localfiles_description">
        <source>No documents here yet. Office documents you put into your documents folder show up in this list.</source>
        <translation>Täällä ei ole vielä asiakirjoja. Asiakirjakansioosi lisäämäsi toimistoasiakirjat näkyvät tässä luettelossa.</translation>
    </message>
    <message id="mirelle-la-size_bytes">
        <source>%1 B</source>
        <translation>%1 t</translation>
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
    <message id="mirelle-vw-error_missing">
        <source>This document cannot be found. It may have been moved or deleted.</source>
        <translation>Asiakirjaa ei löydy. Se on ehkä siirretty tai poistettu.</translation>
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
    <message id="mirelle-vw-page_indicator">
        <source>%1 / %2</source>
        <translation>%1 / %2</translation>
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
</context>
</TS>
