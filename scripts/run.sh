#!/usr/bin/env bash
# Builds the program and runs it in build/run, a directory that holds the
# shipped menu file and the example directory and configuration. Arguments go
# to the program (none: the maintenance facility; any: the dialer).
set -euo pipefail
cd "$(dirname "$0")/.."
# The generator is chosen once, when the build directory is first made.
generator=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B build "${generator[@]}" -DKESTRAVO_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p build/run
cd build/run
# A ready directory on the first run: an example directory and configuration,
# made once and then left to the user's edits.
[ -e KESTRAVO.DAT ] || ../tools/make_example_directory >/dev/null
[ -e KESTRAVO.CFG ] || ../tools/make_example_config >/dev/null
exec ../kestravo "$@"
