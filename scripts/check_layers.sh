#!/usr/bin/env bash
# Fails when a source file breaks the layers of the program:
#  1. a folder of src/ includes only folders above it: platform; then ui and
#     serial; then directory, config and dialer; then screens; then shell.
#     Folders of one rank do not include each other.
#  2. only screens/ and shell/ include screens/program.h (the tools neither).
#  3. only platform/ includes POSIX headers, the socket headers among them.
set -euo pipefail
cd "$(dirname "$0")/.."

# Which folders each folder may include, itself included.
declare -A allowed=(
  [platform]="platform"
  [ui]="platform ui"
  [serial]="platform serial"
  [directory]="platform ui serial directory"
  [config]="platform ui serial config"
  [dialer]="platform ui serial dialer"
  [screens]="platform ui serial directory config dialer screens"
  [shell]="platform ui serial directory config dialer screens shell"
)
posix='^#include <(unistd|fcntl|termios|poll|pty|signal|dirent|pwd|grp|spawn|libgen|netdb|dlfcn)\.h>|^#include <(sys|netinet|arpa)/'

status=0
complain() {
  echo "layers: $1" >&2
  status=1
}

for file in $(find src -name '*.h' -o -name '*.cpp' | sort); do
  folder=$(echo "$file" | cut -d/ -f2)
  if [ -z "${allowed[$folder]+set}" ]; then
    complain "$file is in src/$folder, which is no layer"
    continue
  fi
  while IFS= read -r line; do
    included=$(echo "$line" | sed -E 's/^#include "([^/"]+)\/.*/\1/')
    case " ${allowed[$folder]} " in
      *" $included "*) ;;
      *) complain "$file includes $included/, which $folder/ may not: $line" ;;
    esac
    if [[ "$line" == *'"screens/program.h"'* && "$folder" != screens && "$folder" != shell ]]; then
      complain "$file includes screens/program.h outside screens/ and shell/"
    fi
  done < <(grep -E '^#include "[^/"]+/' "$file" || true)
  if [ "$folder" != platform ]; then
    while IFS= read -r line; do
      complain "$file includes a POSIX header outside platform/: $line"
    done < <(grep -E "$posix" "$file" || true)
  fi
done

for file in $(find tools -name '*.cpp' | sort); do
  if grep -q '^#include "screens/program.h"' "$file"; then
    complain "$file includes screens/program.h outside screens/ and shell/"
  fi
done

[ "$status" = 0 ] && echo "layers: every include keeps to its layer"
exit "$status"
