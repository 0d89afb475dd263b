#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the app need. Idempotent: packages
# already present are skipped, and apt is not touched at all when nothing is missing.
set -euo pipefail

PACKAGES=(
  # toolchain (ccache for every build, clang for the fuzz target), style tools, test frameworks
  build-essential cmake pkg-config ccache clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # core libraries
  nlohmann-json3-dev libcurl4-openssl-dev
  # Linux port
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libx11-dev
  # running the bridge and page scripts in a real JavaScript engine
  nodejs
  # fake backends and the demo backend
  python3 python3-gi gir1.2-glib-2.0
  # virtual display, window manager, compositor, screenshots and X11 tools for the end-to-end suite
  xvfb openbox xcompmgr imagemagick xdotool x11-utils x11-xserver-utils dbus dbus-daemon libglib2.0-bin procps
  # the pages' text (Latin and Arabic) and the GObject bindings the end-to-end helpers use
  fonts-dejavu-core gir1.2-gtk-3.0
  # the Windows build (MinGW-w64, POSIX threads) and its tests under Wine in a virtual display
  g++-mingw-w64-x86-64-posix wine wine64 xauth
  # the packages (scripts/package.sh): the Windows setup program, and the Debian package's checks
  nsis lintian appstream desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    # nodejs may come from another source than Debian's package; a working node is enough
    if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "bootstrap: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
