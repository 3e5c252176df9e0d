#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan, and runs each for
# a while: fuzz/build.sh [seconds per target, default 30]. The compiler launcher of the CMake
# builds (CMAKE_CXX_COMPILER_LAUNCHER, e.g. ccache) is used here too when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build/fuzz
# clang 14 cannot build asio's coroutines with the sanitizers; 16 can.
cxx=${FUZZ_CXX:-clang++-16}
launcher=${CMAKE_CXX_COMPILER_LAUNCHER:-}
rm -rf "$out/obj" "$out/libvellamora.a"
mkdir -p "$out/obj"
python3 scripts/gen_unicode.py /usr/share/unicode "$out/unicode_tables.inc"
# Every source of the program but its entry point, the unit tests and the Windows files, in one
# archive: each target links only what it reaches.
sources=$(find cli/src -name '*.cc' ! -name '*_test.cc' ! -name '*_win32.cc' ! -path cli/src/main/main.cc | sort)
# asio 1.22 looks for clang's coroutines under the name of the old Coroutines TS, which clang 16
# no longer gives, so it is told they are there.
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -DASIO_STANDALONE -DASIO_NO_DEPRECATED -DASIO_DISABLE_STD_ALIGNED_ALLOC -DASIO_HAS_CO_AWAIT=1 -Icli/src -I$out"
export cxx launcher flags out
printf '%s\n' $sources | xargs -P "${JOBS:-$(nproc)}" -I{} sh -c '$launcher $cxx $flags -c {} -o "$out/obj/$(echo {} | tr / _).o"'
ar rcs "$out/libvellamora.a" "$out"/obj/*.o
status=0
for target in json args job_messages mcp_server; do
  $launcher $cxx ${flags/fuzzer-no-link/fuzzer} -o "$out/${target}_fuzz" "fuzz/${target}_fuzz.cc" "$out/libvellamora.a" -lpthread
  mkdir -p "$out/corpus-$target"
  # Seeds kept in the tree, where a target has them, are read beside the growing corpus.
  seeds=()
  [ -d "fuzz/seeds/$target" ] && seeds=("fuzz/seeds/$target")
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  echo "== fuzzing $target for ${seconds}s"
  "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 "${dict[@]}" \
    "$out/corpus-$target" "${seeds[@]}" -artifact_prefix="$out/$target-" 2>&1 | tail -n 3 || status=1
done
exit $status
