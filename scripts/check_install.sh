#!/usr/bin/env bash
# Installs the build in build/ into a temporary prefix, as a user would with
# `cmake --install`, checks that every file is there and that the manual
# pages render without a warning, and runs the installed program: with no
# terminal it answers "Not a supported video mode." and status 1, and in a
# folder without its files it names the installed copy of them.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install build --prefix "$prefix" >/dev/null

for file in bin/kestravo bin/starlink_sim share/man/man1/kestravo.1 share/man/man1/starlink_sim.1 \
  share/kestravo/KESTRAVO.MNU share/kestravo/STARLINK.MNU share/kestravo/README.md \
  share/kestravo/docs/performance.md share/kestravo/docs/development.md; do
  if [ ! -e "$prefix/$file" ]; then
    echo "install: $file was not installed" >&2
    exit 1
  fi
done

if command -v groff >/dev/null 2>&1; then
  for page in "$prefix"/share/man/man1/*.1; do
    warnings=$(groff -ww -z -man "$page" 2>&1)
    if [ -n "$warnings" ]; then
      echo "install: $page renders with warnings:" >&2
      echo "$warnings" >&2
      exit 1
    fi
  done
fi

"$prefix/bin/kestravo" --version | grep -q '^kestravo '

cp "$prefix/share/kestravo/KESTRAVO.MNU" "$work/"
status=0
(cd "$work" && "$prefix/bin/kestravo" </dev/null >"$work/out.txt" 2>&1) || status=$?
if [ "$status" != 1 ] || ! grep -q "Not a supported video mode." "$work/out.txt"; then
  echo "install: the installed program did not answer as expected (status $status):" >&2
  cat "$work/out.txt" >&2
  exit 1
fi
# In a folder without its files, the installed program names its own copy of
# them, wherever the prefix is.
mkdir "$work/empty"
status=0
(cd "$work/empty" && "$prefix/bin/kestravo" </dev/null >"$work/out.txt" 2>"$work/err.txt") || status=$?
if [ "$status" != 1 ] || ! grep -q "cp $prefix/share/kestravo/KESTRAVO.MNU" "$work/err.txt"; then
  echo "install: without KESTRAVO.MNU the installed program did not name its copy (status $status):" >&2
  cat "$work/out.txt" "$work/err.txt" >&2
  exit 1
fi
echo "install: every file installed, and the installed program runs"
