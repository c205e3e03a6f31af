#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where the suite builds, then configures
# and builds it incrementally. Sourced-safe: only defines functions and runs them
# when executed; run.sh and test.sh call it.
set -euo pipefail

SUITE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SUITE_BUILD_DIR="${SUITE_BUILD_DIR:-$SUITE_ROOT/build}"

suite_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$SUITE_ROOT/scripts/packages.txt" | grep -v '^$'
}

suite_missing_packages() {
    local pkg
    for pkg in $(suite_packages); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
}

suite_install_packages() {
    local missing
    missing="$(suite_missing_packages | tr '\n' ' ')"
    missing="${missing% }"
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    # An old or empty package list makes install fail; refresh once and retry.
    # shellcheck disable=SC2086
    if ! apt-get install -y --no-install-recommends $missing; then
        apt-get update
        apt-get install -y --no-install-recommends $missing
    fi
}

suite_build() {
    local generator=()
    if [ ! -f "$SUITE_BUILD_DIR/CMakeCache.txt" ]; then
        command -v ninja >/dev/null && generator=(-G Ninja)
        cmake -S "$SUITE_ROOT" -B "$SUITE_BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$SUITE_BUILD_DIR" --parallel "$(nproc)"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    suite_install_packages
    suite_build
fi
