#!/usr/bin/env bash
# Builds maskpair.exe for 64-bit Windows and its zip, from this machine's Debian:
# installs the cross toolchain and wine (scripts/packages-windows.txt), builds
# libpng from Debian's libpng1.6 source package and GoogleTest from /usr/src for
# the target, all linked statically, then the tool, its unit tests and the zip.
#
#   scripts/build-windows.sh          -> build-windows/maskpair.exe, build-windows/maskpair-*-win64.zip
#
# Everything lands in build-windows/; the libpng source and the target libraries
# are kept there, so a second run only rebuilds the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-windows"
target=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
prefix="$out/target"  # libpng, its licence and GoogleTest for the target
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# --- Toolchain and wine --------------------------------------------------------
"$root/scripts/install-packages.sh" "$root/scripts/packages-windows.txt"

mkdir -p "$out"

# --- libpng's Debian source package ---------------------------------------------
# Fetched through a private sources list made from the system's own Debian entry,
# so that the system's apt configuration is left as it is.
source_dir=$(find "$out/libpng-source" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' 2>/dev/null | head -n1 || true)
if [ -z "$source_dir" ] || [ ! -f "$source_dir/CMakeLists.txt" ]; then
  apt_state="$out/apt"
  rm -rf "$apt_state" "$out/libpng-source"
  mkdir -p "$apt_state/lists/partial" "$out/libpng-source"
  sources="$apt_state/sources"
  uri="" suite="" signed_by=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # The first stanza that is neither security nor updates: the release itself.
    read -r uri suite signed_by < <(awk '
      /^[[:space:]]*$/ { if (u != "" && s != "") { print u, s, k; exit } u = s = k = ""; next }
      /^URIs:/ { u = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /-/) s = $i }
      /^Signed-By:/ { k = $2 }
      END { if (u != "" && s != "") print u, s, k }' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    read -r uri suite < <(awk '$1 == "deb" && $3 !~ /-/ { print $2, $3; exit }' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    echo "build-windows: no Debian sources entry found in /etc/apt" >&2
    exit 1
  fi
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: main"
    if [ -n "$signed_by" ]; then echo "Signed-By: $signed_by"; fi
  } >"$sources.sources"
  apt_private=(-o "Dir::Etc::sourcelist=$sources.sources" -o Dir::Etc::sourceparts=/nonexistent
    -o "Dir::State::Lists=$apt_state/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root)
  apt-get "${apt_private[@]}" update -qq
  (cd "$out/libpng-source" && apt-get "${apt_private[@]}" source -qq libpng1.6 >/dev/null)
  source_dir=$(find "$out/libpng-source" -mindepth 1 -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
fi
echo "libpng source: $source_dir"

# --- libpng and GoogleTest for the target -----------------------------------------
zlib_static="/usr/$target/lib/libz.a"
if [ ! -f "$prefix/lib/libpng16.a" ]; then
  cmake -S "$source_dir" -B "$out/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$zlib_static" -DZLIB_INCLUDE_DIR="/usr/$target/include" >/dev/null
  cmake --build "$out/libpng-build" -j "$jobs" >/dev/null
  cmake --install "$out/libpng-build" >/dev/null
fi
# libpng's licence as its source package has it, for the zip.
mkdir -p "$prefix/share/licenses"
cp "$source_dir/LICENSE" "$prefix/share/licenses/libpng-LICENSE.txt"
# xxHash is used as a header alone: Debian's header serves the target as it is.
mkdir -p "$prefix/include"
cp /usr/include/xxhash.h "$prefix/include/xxhash.h"

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$out/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

# --- The tool, its unit tests and the zip ---------------------------------------------
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DMASKPAIR_TARGET_PREFIX="$prefix" -DZLIB_LIBRARY="$zlib_static" -DZLIB_INCLUDE_DIR="/usr/$target/include" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
cmake --build "$out" -j "$jobs"

# A single .exe: nothing but DLLs that come with Windows may be imported.
imported=$("$target-objdump" -p "$out/maskpair.exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
unexpected=$(grep -vxE 'kernel32\.dll|user32\.dll|gdi32\.dll|shell32\.dll|ole32\.dll|msvcrt\.dll|advapi32\.dll|api-ms-win-crt-[a-z0-9-]+\.dll' <<<"$imported" || true)
if [ -n "$unexpected" ]; then
  echo "build-windows: maskpair.exe imports DLLs that Windows does not bring:" $unexpected >&2
  exit 1
fi
echo "maskpair.exe imports:" $imported

(cd "$out" && cpack -G ZIP >/dev/null)
echo "Built $out/maskpair.exe and $(ls "$out"/maskpair-*.zip)"
