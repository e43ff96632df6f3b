#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a fixed time.
#   scripts/fuzz.sh [target...]       all four targets when none is named
#   FUZZ_SECONDS=300 scripts/fuzz.sh  seconds per target (default 60)
# Each target starts from its seed corpus in fuzz/corpus/<target>, with fuzz/<target>.dict where
# there is one; the inputs it finds go to build-fuzz/corpus/<target>, and an input that breaks
# an invariant to build-fuzz/findings/.
# Ends with status 1 when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libfuzzer-14-dev libpq-dev
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
((${#targets[@]})) || targets=(fuzz_time_text fuzz_stored_time fuzz_gbk fuzz_postgres_keys)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DKAOQIN_FUZZ=ON -DKAOQIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"

# A smaller quarantine than the default keeps several long runs within the memory of a small machine.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:quarantine_size_mb=64 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    options=()
    [[ ! -f fuzz/$target.dict ]] || options+=(-dict=fuzz/"$target".dict)
    echo "== $target: $seconds s"
    build-fuzz/bin/"$target" -max_total_time="$seconds" -max_len=256 -timeout=10 -print_final_stats=1 "${options[@]}" \
        -artifact_prefix=build-fuzz/findings/"$target"- "$corpus" fuzz/corpus/"$target" \
        2>build-fuzz/"$target".log || status=1
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|broken:|ERROR:|Test unit written' \
        build-fuzz/"$target".log || true
done
exit $status
