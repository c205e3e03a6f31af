#!/bin/sh
# Makes one small document of every format the viewer opens, from the test documents.
#
# Usage: make-every-format.sh FIXTURES_DIR OUTPUT_DIR [SOFFICE]
#
# Each file is text.odt, sheets.ods, slides.odp or drawing.odg saved by the office itself
# in the target format (a private profile in a temporary folder, so it neither disturbs nor
# waits for another office). The forms the office cannot save (master documents and their
# templates, the macro-enabled templates and shows) are copies of their nearest kin under
# the format's name, which is how the catalogue tells them apart. text.txt is copied as it
# is; text.pdf is the text document exported as PDF. Exits non-zero when a file is missing.
set -eu

fixtures=$1
output=$2
soffice=${3:-soffice}

profile=$(mktemp -d "${TMPDIR:-/tmp}/every-format.XXXXXX")
trap 'rm -rf "$profile"' EXIT INT TERM
rm -rf "$output"
mkdir -p "$output"

# save SOURCE EXTENSION FILTER: SOURCE saved by FILTER as OUTPUT/<SOURCE's name>.EXTENSION
save() {
    # A hung office fails the build instead of holding it.
    timeout 120 "$soffice" "-env:UserInstallation=file://$profile" --headless --norestore \
        --convert-to "$2:$3" --outdir "$output" "$fixtures/$1" >/dev/null 2>&1
    test -s "$output/${1%.*}.$2" || { echo "make-every-format: no ${1%.*}.$2" >&2; exit 1; }
}

save text.odt ott writer8_template
save text.odt fodt "OpenDocument Text Flat XML"
save text.odt doc "MS Word 97"
save text.odt dot "MS Word 97 Vorlage"
save text.odt docx "MS Word 2007 XML"
save text.odt dotx "MS Word 2007 XML Template"
save text.odt docm "MS Word 2007 XML VBA"
save text.odt rtf "Rich Text Format"
save text.odt pdf writer_pdf_Export
save sheets.ods ots calc8_template
save sheets.ods fods "OpenDocument Spreadsheet Flat XML"
save sheets.ods xls "MS Excel 97"
save sheets.ods xlt "MS Excel 97 Vorlage/Template"
save sheets.ods xlsx "Calc MS Excel 2007 XML"
save sheets.ods xltx "Calc MS Excel 2007 XML Template"
save sheets.ods xlsm "Calc MS Excel 2007 VBA XML"
save sheets.ods csv "Text - txt - csv (StarCalc)"
save slides.odp otp impress8_template
save slides.odp fodp "OpenDocument Presentation Flat XML"
save slides.odp ppt "MS PowerPoint 97"
save slides.odp pot "MS PowerPoint 97 Vorlage"
save slides.odp pps "MS PowerPoint 97 AutoPlay"
save slides.odp pptx "Impress MS PowerPoint 2007 XML"
save slides.odp potx "Impress MS PowerPoint 2007 XML Template"
save slides.odp ppsx "Impress MS PowerPoint 2007 XML AutoPlay"
save slides.odp pptm "Impress MS PowerPoint 2007 XML VBA"
save drawing.odg otg draw8_template
save drawing.odg fodg "OpenDocument Drawing Flat XML"

cp "$fixtures/text.odt" "$fixtures/text.txt" "$fixtures/sheets.ods" "$fixtures/slides.odp" \
    "$fixtures/drawing.odg" "$output/"
cp "$fixtures/text.odt" "$output/text.odm"
cp "$fixtures/text.odt" "$output/text.otm"
cp "$output/text.docm" "$output/text.dotm"
cp "$output/sheets.xlsm" "$output/sheets.xltm"
cp "$output/slides.pptm" "$output/slides.potm"
cp "$output/slides.pptm" "$output/slides.ppsm"
