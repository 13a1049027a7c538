# What bench/compare.sh and bench/network_compare.sh share, sourced by both
# from the project's top folder: the team's serial harness found, the dialer
# built, and the results kept free of this machine's paths. Packages are
# installed and the build configured as every script of the project does
# (scripts/common.sh).

. scripts/common.sh

# The harness, beside the project unless SERIAL_BENCH names another place.
harness=${SERIAL_BENCH:-../shared/bench/serial_bench.py}
if [ ! -f "$harness" ]; then
  echo "The serial harness is not at $harness; set SERIAL_BENCH to its path." >&2
  exit 2
fi
harness_dir=$(cd "$(dirname "$harness")" && pwd)

# The default configuration in build/ (optimised like Release, and with
# symbols, so that perf can name what it samples): the program the dialer's
# descriptions run, and the menu file they copy.
build_dialer() {
  configure_build build -DKESTRAVO_WERROR=ON
  cmake --build build -j "$(nproc)" --target kestravo kestravo_menu_file >/dev/null
}

# The results name the harness, the project's directory and the harness's
# temporary directories by what they are, not by where this machine keeps
# them.
scrub_paths() {
  local file
  for file in "$@"; do
    [ -f "$file" ] || continue
    sed -i -E -e "s#$harness_dir/#{harness}/#g" -e "s#$(pwd)#{cwd}#g" \
      -e 's#[^ "]*/serial_bench\.[A-Za-z0-9_]{8}#{tmp}#g' "$file"
  done
}

# The machine a run was made on, as one line of the results.
machine_line() {
  echo "- machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), Linux $(uname -r)"
}
