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
</context>
</TS>
