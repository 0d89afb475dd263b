#!/usr/bin/env bash
# Builds the packages into dist/: the Windows setup program (dist/QIRANO-AI-OS-<version>-setup.exe, NSIS, from the
# MinGW-w64 build in build-win) and the Debian package (dist/qirano-ai-os_<version>_amd64.deb, CPack, from
# build-deb: a build with self-update off, since the package manager owns the installed files).
# QIRANO_PACKAGE_BACKEND_DIR, when set, names a folder with dashboard_server.py that both packages install as the
# backend beside the executable. Usage: package.sh [setup|deb]   (default both)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

what=${1:-all}
jobs=$(nproc)
backend=${QIRANO_PACKAGE_BACKEND_DIR:-}
if [[ -n $backend ]]; then backend=$(realpath "$backend"); fi
webview2_sdk=${QIRANO_WEBVIEW2_SDK:-}
if [[ -z $webview2_sdk && -d ../shared/webview2-sdk ]]; then webview2_sdk=$(realpath ../shared/webview2-sdk); fi
version=$(sed -n 's/^project(qirano_ai_os VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist

if [[ $what == all || $what == setup ]]; then
  # The same configuration as the test command's Windows build, so that it is reused.
  cmake -S . -B build-win -DQIRANO_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DQIRANO_WEBVIEW2_SDK=$webview2_sdk" \
    "-DQIRANO_PACKAGE_BACKEND_DIR=$backend" >/dev/null
  cmake --build build-win -j"$jobs" --target qirano_setup
  cp build-win/setup/QIRANO-AI-OS-"$version"-setup.exe dist/
  echo "package: dist/QIRANO-AI-OS-$version-setup.exe"
fi

if [[ $what == all || $what == deb ]]; then
  cmake -S . -B build-deb -DQIRANO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRANO_SELF_UPDATE=OFF \
    -DBUILD_TESTING=OFF -DQIRANO_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    "-DQIRANO_PACKAGE_BACKEND_DIR=$backend" >/dev/null
  cmake --build build-deb -j"$jobs"
  rm -f build-deb/cpack/*.deb
  (cd build-deb && cpack -G DEB >/dev/null)
  cp build-deb/cpack/qirano-ai-os_"$version"_amd64.deb dist/
  echo "package: dist/qirano-ai-os_${version}_amd64.deb"
fi
