#!/usr/bin/env bash
# On the X display of DISPLAY (a virtual one, without a window manager): starts PROGRAM, saves
# the list as LIST_PNG, taps the last row of the list, waits until the viewer shows a painted
# page and saves it as DOCUMENT_PNG, then stops the program.
#
#   scripts/shoot-list-and-document.sh LIST_PNG DOCUMENT_PNG PROGRAM [ARGUMENT...]
#
# SHOOT_BEFORE_TAP and SHOOT_AFTER_PAINT, when set, are commands (with arguments, split at
# spaces) run with the program's process id added, just before the tap and once the page is
# painted; either failing fails the shot.
# The row is found in the first screenshot, not at a fixed place: the rows' height and the
# header above them follow the font. Needs ImageMagick and xdotool. Exit status 1 when the list
# shows no row below its header or no page is painted within a minute.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 LIST_PNG DOCUMENT_PNG PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
list_png="$1"
document_png="$2"
shift 2

"$@" &
program=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null || true' EXIT

shoot() {
    import -window root "$1"
}
# The share of the picture's pixels that have the colour $2.
share_of() {
    convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:
}

sleep 4
kill -0 "$program" || { echo "$1 stopped before its list was shown" >&2; exit 1; }
shoot "$list_png"

# The program's window; the screen may be larger.
X=0 Y=0 WIDTH="" HEIGHT=""
window="$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n 1 || true)"
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
fi
if [ -z "$WIDTH" ]; then
    read -r WIDTH HEIGHT < <(identify -format '%w %h\n' "$list_png")
fi

# The grey level of each line of the window's left quarter, where the icons of the rows stand.
# Lines that differ from the empty space at the bottom form bands: the header and the search
# bar, then one band a row. The last band is the last row, whatever the rows' height.
tap_y="$(convert "$list_png" -crop "$((WIDTH / 4))x${HEIGHT}+${X}+${Y}" +repage -colorspace gray \
    -scale "1x${HEIGHT}!" -depth 8 txt:- | awk -F'[,: ()]+' '
    /^[0-9]/ { grey[$2] = $4; last = $2 }
    END {
        empty = grey[last]
        for (y = 0; y <= last; ++y) {
            busy = (grey[y] < empty - 3 || grey[y] > empty + 3)
            if (busy && !inside) { top = y; inside = 1; bands++ }
            if (!busy && inside) { bottom = y - 1; inside = 0 }
        }
        # Header, search bar and at least one row.
        if (bands >= 3 && !inside)
            print int((top + bottom) / 2)
    }')"
[ -n "$tap_y" ] || { echo "no row found in $list_png" >&2; exit 1; }

if [ -n "${SHOOT_BEFORE_TAP:-}" ]; then
    # shellcheck disable=SC2086
    $SHOOT_BEFORE_TAP "$program" || { echo "$SHOOT_BEFORE_TAP failed" >&2; exit 1; }
fi
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + tap_y))" click 1
# The viewer's canvas around the page is this grey; the page is white. Painted means both
# are on screen and the picture no longer changes.
canvas="#8a8d91"
previous=""
for _ in $(seq 60); do
    sleep 1
    shoot "$document_png"
    if awk -v c="$(share_of "$document_png" "$canvas")" -v p="$(share_of "$document_png" white)" \
        'BEGIN { exit !(c > 0.02 && p > 0.05) }'; then
        if [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$document_png" null: 2>&1)" = 0 ]; then
            rm -f "$previous"
            if [ -n "${SHOOT_AFTER_PAINT:-}" ]; then
                # shellcheck disable=SC2086
                $SHOOT_AFTER_PAINT "$program" || { echo "$SHOOT_AFTER_PAINT failed" >&2; exit 1; }
            fi
            exit 0
        fi
        previous="$document_png.previous.png"
        cp "$document_png" "$previous"
    fi
done
rm -f "$previous"
echo "no painted page after the tap at y $tap_y; the last picture is $document_png" >&2
exit 1
