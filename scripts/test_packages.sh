#!/usr/bin/env bash
# Tests the packages that scripts/package.sh left in dist/, the way a user meets them.
#   deb:   lintian (no error), appstreamcli validate --no-net, desktop-file-validate; the layout, owners, modes,
#          Depends and the stripped executable; then, as root, `apt-get install` of the package, the end-to-end
#          start-up check through /usr/bin/qirano-ai-os against the test backend, and `apt-get purge`, after which
#          no file of the package is left. Refuses to run when a qirano-ai-os package is already installed.
#   setup: tests/packaging/setup_test.py under Wine, in a fresh prefix and display of its own.
# Usage: test_packages.sh [deb|setup]   (default both)
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
version=$(sed -n 's/^project(qirano_ai_os VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
fail() {
  echo "test_packages: $*" >&2
  exit 1
}

test_deb() {
  local deb=$PWD/dist/qirano-ai-os_${version}_amd64.deb
  [[ -f $deb ]] || fail "no $deb (run scripts/package.sh deb)"
  echo "-- lintian"
  lintian --fail-on error "$deb"
  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  dpkg-deb -x "$deb" "$tree"
  echo "-- appstreamcli validate, desktop-file-validate"
  appstreamcli validate --no-net "$tree"/usr/share/metainfo/com.qirano.aios.metainfo.xml
  desktop-file-validate "$tree"/usr/share/applications/com.qirano.aios.desktop

  echo "-- contents"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not the project's $version"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ ,$depends, =~ ,\ ?python3, ]] || fail "Depends lacks python3: $depends"
  [[ $depends == *libgtk-3-0* && $depends == *libwebkit2gtk-4.1-0* ]] || fail "Depends lacks the libraries: $depends"
  [[ $(readlink "$tree"/usr/bin/qirano-ai-os) == ../lib/qirano-ai-os/qirano-ai-os ]] ||
    fail "/usr/bin/qirano-ai-os is not a link to the executable"
  [[ -f $tree/usr/lib/qirano-ai-os/qirano-ai-os ]] || fail "no /usr/lib/qirano-ai-os/qirano-ai-os"
  if readelf -S "$tree"/usr/lib/qirano-ai-os/qirano-ai-os | grep -Eq '\.(symtab|debug_info)'; then
    fail "the executable is not stripped"
  fi
  # Owner root/root; 755 for folders and the program, 644 for every other file.
  local odd
  odd=$(dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print; next }
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print; next }
    $1 ~ /^-/ && $6 == "./usr/lib/qirano-ai-os/qirano-ai-os" { if ($1 != "-rwxr-xr-x") print; next }
    $1 ~ /^-/ && $1 != "-rw-r--r--" { print }')
  [[ -z $odd ]] || fail "owners or modes other than Debian's:"$'\n'"$odd"

  echo "-- install, start, purge"
  if dpkg-query -W -f='${Status}' qirano-ai-os 2>/dev/null | grep -q 'ok installed'; then
    fail "a qirano-ai-os package is already installed here; remove it first"
  fi
  [[ $(id -u) -eq 0 ]] || fail "installing the package needs root"
  local files
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }')
  trap 'rm -rf "$tree"; DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq qirano-ai-os >/dev/null 2>&1 || true' \
    RETURN
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb"
  QIRANO_E2E_INSTALLED=/usr/bin/qirano-ai-os /usr/bin/python3 tests/e2e/run_e2e.py /usr/bin/qirano-ai-os \
    -k InstalledPackage
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y -qq qirano-ai-os
  local left=()
  for f in $files /usr/lib/qirano-ai-os /usr/share/doc/qirano-ai-os; do
    if [[ -e $f || -L $f ]]; then left+=("$f"); fi
  done
  [[ ${#left[@]} -eq 0 ]] || fail "left after purge: ${left[*]}"
  echo "test_packages: deb passed"
}

test_setup() {
  local setup=$PWD/dist/QIRANO-AI-OS-${version}-setup.exe
  [[ -f $setup ]] || fail "no $setup (run scripts/package.sh setup)"
  cmake --build build-win -j"$(nproc)" --target setup_test_helper
  bash scripts/wine-session.sh /usr/bin/python3 tests/packaging/setup_test.py build-win "$setup"
  echo "test_packages: setup passed"
}

if [[ $what == all || $what == deb ]]; then test_deb; fi
if [[ $what == all || $what == setup ]]; then test_setup; fi
