#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each for a while.
#
#   scripts/fuzz.sh [--time SECONDS] [--smoke] [--jobs N] [--build DIR] [TARGET...]
#
# TARGET is worker, loevent or client (default: all three, one after the other).
#   --time SECONDS  how long each target runs (default 600)
#   --smoke         about a minute in all: 20 seconds per target, for CI
#   --jobs N        build parallelism (default 6)
#   --build DIR     build folder (default build-fuzz beside the source tree)
#
# The working corpus of a target is <build>/fuzz-work/<target>/corpus, started from the seeds in
# fuzz/corpus/<target> and the reproducers in fuzz/regressions/<target>. A crash, leak or
# time-out ends the run; its input is copied to fuzz/crashes/<target>/, the script says where and
# exits non-zero. A fixed reproducer belongs in fuzz/regressions/<target>/, which the normal
# test run replays (fuzz_replay_<target>).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds=600
jobs=6
targets=()

while [ $# -gt 0 ]; do
    case "$1" in
    --time)
        seconds="$2"
        shift 2
        ;;
    --smoke)
        seconds=20
        shift
        ;;
    --jobs)
        jobs="$2"
        shift 2
        ;;
    --build)
        build="$2"
        shift 2
        ;;
    -h | --help)
        sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    worker | loevent | client)
        targets+=("$1")
        shift
        ;;
    *)
        echo "fuzz.sh: unknown argument $1 (see --help)" >&2
        exit 2
        ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(worker loevent client)

# A fresh clone gets its packages (clang among them) from the suite's list.
# shellcheck source=setup.sh
source "$root/scripts/setup.sh"
suite_install_packages

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUITE_FUZZ=ON
fi
cmake --build "$build" --parallel "$jobs" --target "${targets[@]/#/fuzz_}"

work="$build/fuzz-work"
crashes="$root/fuzz/crashes"
status=0

# Segments a dead run left behind: System V shared memory outlives its process. Only those the
# run created and nobody holds are removed.
release_segments() {
    local pid="$1"
    command -v ipcs >/dev/null || return 0
    ipcs -m -p | awk -v pid="$pid" '$3 == pid { print $1 }' | while read -r id; do
        if [ "$(ipcs -m -i "$id" 2>/dev/null | sed -n 's/.*nattch=\([0-9]*\).*/\1/p')" = 0 ]; then
            ipcrm -m "$id" 2>/dev/null || true
        fi
    done
}

for target in "${targets[@]}"; do
    dir="$work/$target"
    mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/home"
    rm -f "$dir/artifacts/"*
    echo "== fuzz_$target for ${seconds}s (corpus $dir/corpus)"
    seeds=()
    for folder in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
        [ -d "$folder" ] && seeds+=("$folder")
    done
    # The worker target starts the worker's kit and server in-process: its shared-memory keys
    # and profile need a home and temporary folder of their own, like every worker test. The
    # temporary folder holds the server's socket, whose path may not pass 107 bytes, so it lies
    # right under /tmp wherever the checkout is.
    tmp="$(mktemp -d /tmp/kelpie-fuzz-XXXXXX)"
    HOME="$dir/home" TMPDIR="$tmp" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        "$build/fuzz/fuzz_$target" \
        -max_total_time="$seconds" \
        -timeout=10 \
        -rss_limit_mb=3072 \
        -malloc_limit_mb=512 \
        -max_len=4096 \
        -dict="$root/fuzz/kelpie.dict" \
        -artifact_prefix="$dir/artifacts/" \
        -print_final_stats=1 \
        "$dir/corpus" "${seeds[@]}" \
        > >(tee "$dir/log.txt") 2>&1 &
    pid=$!
    code=0
    wait "$pid" || code=$?
    release_segments "$pid"
    rm -rf "$tmp"
    found=("$dir/artifacts/"*)
    if [ -e "${found[0]}" ]; then
        mkdir -p "$crashes/$target"
        cp "${found[@]}" "$crashes/$target/"
        echo "fuzz_$target FOUND A FAULT; inputs copied to $crashes/$target/:" >&2
        ls -1 "$crashes/$target/" >&2
        echo "Reproduce: $build/fuzz/fuzz_$target <file>   (log: $dir/log.txt)" >&2
        status=1
    elif [ "$code" -ne 0 ]; then
        echo "fuzz_$target ended with status $code (log: $dir/log.txt)" >&2
        status=1
    fi
    echo "fuzz_$target: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$dir/log.txt" | tr '\n' ' ')corpus $(find "$dir/corpus" -type f | wc -l) files"
done
exit $status
