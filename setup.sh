#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs what is missing, builds, lays out the
# application folder, then either starts QVManager ("run") or runs every test ("test").
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
case "$mode" in run|test) ;; *) echo "usage: $0 run|test" >&2; exit 2 ;; esac

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev libqt6opengl6-dev libqt6sql6-sqlite libgl-dev libgl1-mesa-dri libglx-mesa0 libxcb1-dev
  zlib1g-dev libzip-dev libsqlite3-dev sqlite3 zip
  dcmtk dicom3tools libgdcm-tools elastix ffmpeg poppler-utils
  xvfb xauth fonts-dejavu-core fonts-freefont-ttf locales
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-pydicom python3-numpy python3-scipy netcdf-bin
  liblapack-dev libfftw3-dev libgsl-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure() { # dir, extra cmake arguments...
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

if [ "$mode" = run ]; then
  if [ -x build/app/QVManager ]; then
    exec build/app/QVManager
  fi
  echo "Built everything in build/app; the desktop program QVManager is not part of the build yet."
  exit 0
fi

# Tests. OpenGL 3.3 core needs an X server with Mesa; Qt's offscreen platform has none.
run_ctest() { # dir
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1920x1200x24" ctest --test-dir "$1" --output-on-failure -j "$jobs"
  else
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
  fi
}
# The Qt-free libraries again under AddressSanitizer and UndefinedBehaviorSanitizer.
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_GUI=OFF -DQV_BENCH=OFF
cmake --build build-asan -j "$jobs"
run_ctest build-asan
run_ctest build
