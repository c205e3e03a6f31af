#!/usr/bin/env bash
# Builds the whole suite with a sanitizer and runs every test under it.
#
#   scripts/sanitize.sh asan [ctest arguments...]   AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan [ctest arguments...]   ThreadSanitizer
#
# Installs what is missing (scripts/setup.sh), configures build-asan or build-tsan in the
# repository root (SANITIZE_BUILD_DIR chooses another folder), builds it and runs CTest there.
# Exits non-zero when the build or any test fails; a sanitizer finding fails its test.
# SANITIZE_JOBS sets the build and test parallelism (default 6).
set -euo pipefail

usage() {
    echo "Usage: $0 asan|tsan [ctest arguments...]" >&2
}

kind="${1:-}"
case "$kind" in
asan) option=SUITE_ASAN ;;
tsan) option=SUITE_TSAN ;;
*)
    usage
    exit 2
    ;;
esac
shift

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=scripts/setup.sh
source "$root/scripts/setup.sh"
suite_install_packages

build="${SANITIZE_BUILD_DIR:-$root/build-$kind}"
jobs="${SANITIZE_JOBS:-6}"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -D"$option"=ON
cmake --build "$build" --parallel "$jobs"

cd "$build"
start=$(date +%s)
status=0
ctest --output-on-failure --parallel "$jobs" "$@" || status=$?
echo "$kind: whole suite in $(($(date +%s) - start)) s, ctest exit $status"
exit "$status"
