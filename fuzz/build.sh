#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan, and runs each for
# a while: fuzz/build.sh [seconds per target, default 30].
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
out=build/fuzz
mkdir -p "$out/obj"
python3 scripts/gen_unicode.py /usr/share/unicode "$out/unicode_tables.inc"
# What the targets reach: the base and the parser, the records, the job's readers of app lines
# with the line decoding and error replies they fall back on, and the platform files they call
# (the Linux ones).
sources=$(ls cli/src/base/*.cc cli/src/args/*.cc cli/src/records.cc cli/src/job/job_messages.cc \
  cli/src/client/{app_line,app_errors}.cc cli/src/platform/{console_posix,files,files_posix,paths,paths_posix}.cc |
  grep -v -e '_test\.cc$' -e 'base/clock\.cc$')
flags="-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -Icli/src -I$out"
export flags out
# The shared sources once, in parallel; each target links them with its own entry point.
printf '%s\n' $sources | xargs -P "${JOBS:-$(nproc)}" -I{} sh -c 'clang++ $flags -c {} -o "$out/obj/$(echo {} | tr / _).o"'
status=0
for target in json args job_messages; do
  clang++ ${flags/fuzzer-no-link/fuzzer} -o "$out/${target}_fuzz" "fuzz/${target}_fuzz.cc" "$out"/obj/*.o
  mkdir -p "$out/corpus-$target"
  echo "== fuzzing $target for ${seconds}s"
  "$out/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$out/corpus-$target" \
    -artifact_prefix="$out/$target-" 2>&1 | tail -n 3 || status=1
done
exit $status
