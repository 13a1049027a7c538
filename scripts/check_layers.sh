#!/usr/bin/env bash
# Fails when a source file breaks the layers of the program:
#  1. a folder of src/ includes only itself and the layers its library links,
#     as CMakeLists.txt lists them (kestravo_layer(NAME LINKED...); shell/ is
#     the program, which links kestravo_screens). A tool of tools/ includes
#     only the layers it links (KESTRAVO_TOOL_LAYERS), the network simulator
#     only itself. The link lists are read here, so the two cannot disagree.
#  2. only screens/ and shell/ include screens/program.h (the tools neither).
#  3. only the ground floor (base/, terminal/, line/) includes POSIX headers,
#     the socket headers among them.
set -euo pipefail
cd "$(dirname "$0")/.."

# POSIX and Linux headers, which only the ground floor may include: one a line, so
# that adding one is a line of its own. A name ending in / is a folder of
# them.
posix_headers=(
  unistd.h
  fcntl.h
  termios.h
  poll.h
  pty.h
  signal.h
  dirent.h
  pwd.h
  grp.h
  spawn.h
  libgen.h
  dlfcn.h
  netdb.h
  sys/
  netinet/
  arpa/
)

status=0
complain() {
  echo "layers: $1" >&2
  status=1
}
cannot_read() {
  echo "layers: $1; the check follows the link lists in CMakeLists.txt and cannot go on" >&2
  exit 1
}

# ---- The link lists --------------------------------------------------------

declare -A links=()  # a layer's libraries as CMake links them, without kestravo_
while read -r name linked; do
  links[$name]="$linked"
done < <(sed -nE 's/^kestravo_layer\(([a-z_]+)((\s+[a-z_]+)*)\s*\)\s*$/\1\2/p' CMakeLists.txt)
[ "${#links[@]}" -gt 0 ] || cannot_read "CMakeLists.txt has no kestravo_layer() line"
program=$(sed -nE 's/^target_link_libraries\(kestravo\s+PRIVATE((\s+kestravo_[a-z_]+)+)\s*\)\s*$/\1/p' \
  CMakeLists.txt)
[ -n "$program" ] || cannot_read "CMakeLists.txt does not say which layers the program links"
links[shell]=${program//kestravo_/}

# A layer with all it links, directly or through the layers it links (the
# libraries are linked PUBLIC, so their headers come along).
reach() {
  local todo=("$@") seen=" " layer
  while [ "${#todo[@]}" -gt 0 ]; do
    layer=${todo[0]}
    todo=("${todo[@]:1}")
    case "$seen" in *" $layer "*) continue ;; esac
    [ -n "${links[$layer]+set}" ] || cannot_read "CMakeLists.txt links kestravo_$layer, which is no layer"
    seen="$seen$layer "
    # shellcheck disable=SC2206
    todo+=(${links[$layer]})
  done
  echo "$seen"
}

declare -A allowed=()
for layer in "${!links[@]}"; do allowed[$layer]=$(reach "$layer"); done

# ---- The includes ----------------------------------------------------------

posix='^\s*#\s*include\s*<('
separator=''
for header in "${posix_headers[@]}"; do
  if [[ "$header" == */ ]]; then
    posix+="$separator${header//./\\.}"
  else
    posix+="$separator${header//./\\.}>"
  fi
  separator='|'
done
posix+=')'
own_include='^\s*#\s*include\s*"[^/"]+/'

# The folder of every include of ours in `file`: "ui" for #include "ui/tui.h".
folders_included() {
  grep -E "$own_include" "$1" | sed -E 's/^\s*#\s*include\s*"([^/"]+)\/.*/\1/' || true
}

# Complains of each include in `file` of a folder outside `may` (blank-separated).
check_includes() {
  local file=$1 may=$2 who=$3 folder
  while IFS= read -r folder; do
    case " $may " in
      *" $folder "*) ;;
      *) complain "$file includes $folder/, which $who does not link" ;;
    esac
  done < <(folders_included "$file")
}

for file in $(find src -name '*.h' -o -name '*.cpp' | sort); do
  folder=$(echo "$file" | cut -d/ -f2)
  if [ -z "${allowed[$folder]+set}" ]; then
    complain "$file is in src/$folder, which is no layer of CMakeLists.txt"
    continue
  fi
  check_includes "$file" "${allowed[$folder]}" "$folder/"
  if [ "$folder" != screens ] && [ "$folder" != shell ] &&
    grep -Eq '^\s*#\s*include\s*"screens/program\.h"' "$file"; then
    complain "$file includes screens/program.h outside screens/ and shell/"
  fi
  if [ "$folder" != base ] && [ "$folder" != terminal ] && [ "$folder" != line ]; then
    while IFS= read -r line; do
      complain "$file includes a POSIX header above base/, terminal/ and line/: $line"
    done < <(grep -E "$posix" "$file" || true)
  fi
done

# The tools, each with the layers it links.
declare -A tool_links=()
while IFS='=' read -r tool linked; do
  tool_links[$tool]=$linked
done < <(sed -n '/^set(KESTRAVO_TOOL_LAYERS/,/)/p' CMakeLists.txt |
  grep -oE '[a-z_]+=[a-z_ ]*' || true)
for file in $(find tools -maxdepth 1 -name '*.cpp' | sort); do
  tool=$(basename "$file" .cpp)
  if [ -z "${tool_links[$tool]+set}" ]; then
    complain "$file is no tool of KESTRAVO_TOOL_LAYERS in CMakeLists.txt"
    continue
  fi
  may=""
  # shellcheck disable=SC2086
  [ -z "${tool_links[$tool]}" ] || may=$(reach ${tool_links[$tool]})
  check_includes "$file" "$may" "the tool $tool"
  if grep -Eq '^\s*#\s*include\s*"screens/program\.h"' "$file"; then
    complain "$file includes screens/program.h outside screens/ and shell/"
  fi
done
# The network simulator links nothing of ours.
for file in $(find tools/starlink_sim -name '*.h' -o -name '*.cpp' | sort); do
  check_includes "$file" "starlink_sim" "the network simulator"
done

[ "$status" = 0 ] && echo "layers: every include keeps to the layers its library links"
exit "$status"
