#!/usr/bin/env bash
# Installs what is missing, builds everything incrementally, then starts Inkvale on the
# sample documents (samples/Documents). Without a display it runs under a virtual one,
# saves a screenshot and says where.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
suite_install_packages
suite_build
echo "Built into $SUITE_BUILD_DIR"

# The programs read their catalogues from the system's folder only.
if [ -w /usr/share ]; then
    cmake --install "$SUITE_BUILD_DIR" --component catalogues >/dev/null
fi

# Inkvale lists the "Documents" folder of its working folder. The virtual screen is the
# size of the window, which stays at its QML size when no window manager runs.
cd "$SUITE_ROOT/samples"
inkvale="$SUITE_BUILD_DIR/bin/Inkvale"
if [ -n "${DISPLAY:-}" ]; then
    exec "$inkvale"
fi
shot="$SUITE_BUILD_DIR/Inkvale-samples.png"
opened="$SUITE_BUILD_DIR/Inkvale-document.png"
rm -f "$shot" "$opened"
# The second picture: a tap on the last row of the list opens that sample document.
xvfb-run -a -s "-screen 0 480x800x24" \
    "$SUITE_ROOT/scripts/shoot-list-and-document.sh" "$shot" "$opened" "$inkvale"
[ -s "$shot" ] || { echo "No screenshot was taken" >&2; exit 1; }
echo "Screenshot of Inkvale on the sample documents: $shot"
[ -s "$opened" ] || { echo "No screenshot of an open document was taken" >&2; exit 1; }
echo "Screenshot of a sample document open in Inkvale: $opened"
