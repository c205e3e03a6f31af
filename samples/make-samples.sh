#!/usr/bin/env bash
# Regenerates the sample documents in Documents/ from the texts in sources/ with the office
# suite. The results are committed; run this only after changing a source.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
convert() { # <source> <target format>
    soffice -env:UserInstallation="file://$profile" --headless \
        --convert-to "$2" --outdir "$here/Documents" "$here/sources/$1"
}
convert Welcome.txt odt
convert Meeting-notes.txt 'docx:MS Word 2007 XML'
convert Budget.csv ods
convert Inventory.csv xlsx
convert Release-plan.fodp odp
cp "$here/sources/Welcome.txt" "$here/Documents/Readme.txt"
