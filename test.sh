#!/usr/bin/env bash
# Installs what is missing, then builds Velloran and runs every test headless:
# the test suites (built with a warning in our own code as an error), the
# tests of code that runs on more than one thread under ThreadSanitizer,
# one-minute fuzzing runs over the generator, the page splice and the check
# of one page, and the test suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_WERROR=ON
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure

echo "== Tests of code on more than one thread under ThreadSanitizer"
# Only the tests labelled "threads" and what they need are built. Any report
# fails the run; the suppressions cover Qt's own code alone, which is built
# without ThreadSanitizer and so hides how it hands work between threads.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_TSAN=ON
mapfile -t threaded < <(ctest --test-dir build-tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
if [[ ${#threaded[@]} -eq 0 ]]; then
    echo "no test is labelled threads"
    exit 1
fi
cmake --build build-tsan --parallel "$jobs" --target "${threaded[@]}"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan -L threads --output-on-failure

echo "== Fuzzing the generator, the redirect builder, the page splice and the page check"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVELLORAN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --parallel "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
# Leak checking is off here: the JavaScript engine's heap is out of the leak
# checker's sight. The sanitizer run below checks the generator for leaks.
build-fuzz/tests/core/fuzz/fuzz_generator -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 \
    -detect_leaks=0 -artifact_prefix=build-fuzz/ "$corpus" tests/core/fuzz/corpus
splice_corpus=$(mktemp -d)
check_corpus=$(mktemp -d)
doc_seeds=$(mktemp -d)
trap 'rm -rf "$corpus" "$splice_corpus" "$check_corpus" "$doc_seeds"' EXIT
# Real pages as seeds: the small HTML files Debian's packages ship, copied
# at run time (their licences are their packages').
i=0
while IFS= read -r -d '' page && [ "$i" -lt 300 ]; do
    cp -- "$page" "$doc_seeds/$i.html" && i=$((i + 1))
done < <(find /usr/share/doc -type f \( -name '*.html' -o -name '*.htm' \) -size -64k -print0 2>/dev/null)
# One page's check is bounded in time and memory; an input past either
# limit is a finding of the run.
fuzz_limits=(-rss_limit_mb=2048 -artifact_prefix=build-fuzz/)
export LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0
build-fuzz/tests/page/fuzz/fuzz_splice -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 \
    "${fuzz_limits[@]}" "$splice_corpus" "$doc_seeds"
build-fuzz/tests/page/fuzz/fuzz_pagecheck -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 -timeout=8 \
    "${fuzz_limits[@]}" "$check_corpus" "$doc_seeds" tests/page/fuzz/corpus
unset LSAN_OPTIONS

echo "== Tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELLORAN_SANITIZE=ON
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    ctest --test-dir build-asan --output-on-failure
