# shellcheck shell=bash
# What the project's scripts share, sourced by each from the project's top
# folder: Debian packages installed when they are missing, and a build folder
# configured with its generator chosen once.

# Installs Debian packages by name, quietly: directly as root, otherwise
# through sudo.
install_packages() {
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && apt-get install -y -qq "$@" >/dev/null
  else
    sudo apt-get update -qq && sudo apt-get install -y -qq "$@" >/dev/null
  fi
}

# Clang, for the builds made with it, installed when it is missing.
install_clang_when_missing() {
  if ! command -v clang++ >/dev/null 2>&1; then install_packages clang; fi
}

# Whether ser2net is there: Debian puts it in /usr/sbin, which a user's PATH
# may leave out.
have_ser2net() {
  command -v ser2net >/dev/null 2>&1 || [ -x /usr/sbin/ser2net ]
}

# Configures the build folder DIR of the source folder here with the CMake
# options that follow, quietly. The generator is chosen once, when the
# folder is first made: Ninja when it is installed, else CMake's own choice.
configure_build() {
  local dir=$1
  shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
  cmake -S . -B "$dir" "${generator[@]}" "$@" >/dev/null
}
