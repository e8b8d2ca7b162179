#!/usr/bin/env bash
# Cross-builds the picture libraries that Debian's JUCE takes from the system
# (libpng and libjpeg) as static 64-bit Windows libraries, from Debian's own
# source packages, into a prefix inside the given build folder:
#
#   bash scripts/cross-deps.sh [BUILD_DIR]      (default: build-windows)
#
# The prefix is BUILD_DIR/deps/prefix (include/, lib/). zlib comes from Debian's
# libz-mingw-w64-dev. The sources are fetched with apt-get source through a
# private apt configuration under BUILD_DIR/deps/apt, so the machine's own apt
# sources stay as they are. Does nothing when the prefix is complete.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$repo/build-windows}")
deps="$build/deps"
prefix="$deps/prefix"
jobs=${DRAVEL_JOBS:-4}
triple=x86_64-w64-mingw32
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

wanted=(include/png.h include/pngconf.h include/pnglibconf.h lib/libpng.a
        include/jpeglib.h include/jconfig.h include/jmorecfg.h include/jerror.h include/jpegint.h lib/libjpeg.a)

complete=1
for f in "${wanted[@]}"; do
    [ -f "$prefix/$f" ] || complete=0
done
if [ "$complete" -eq 1 ]; then
    echo "cross-deps: $prefix is complete"
    exit 0
fi

for tool in "$triple-gcc-posix" dpkg-source cmake make; do
    command -v "$tool" >/dev/null || { echo "cross-deps: $tool is missing (scripts/build-windows.sh installs it)" >&2; exit 1; }
done
[ -f "/usr/$triple/lib/libz.a" ] || { echo "cross-deps: libz-mingw-w64-dev is missing" >&2; exit 1; }

rm -rf "$deps"
mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src" "$prefix/include" "$prefix/lib"

# Source entries for the suites the machine already installs from, security
# suites left out: the main suites carry matching sources for everything.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt-get indextargets --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' \
    | awk '$1 == "deb" && $3 !~ /-security$/ { print $2, $3, $4 }' | sort -u \
    | while read -r uri release component; do
          echo "deb-src [signed-by=$keyring] $uri $release $component"
      done >"$deps/apt/sources.list"

[ -s "$deps/apt/sources.list" ] || { echo "cross-deps: found no Debian suite in the apt configuration" >&2; exit 1; }

apt_options=(
    -o "Dir::Etc::SourceList=$deps/apt/sources.list"
    -o "Dir::Etc::SourceParts=/nonexistent"
    -o "Dir::State::Lists=$deps/apt/lists"
    -o "Dir::Cache=$deps/apt/cache"
    -o "APT::Sandbox::User=root"
    -q
)
apt-get "${apt_options[@]}" update >"$deps/apt-update.log"
(cd "$deps/src" && apt-get "${apt_options[@]}" source libpng1.6 libjpeg-turbo >"$deps/apt-source.log" 2>&1) \
    || { cat "$deps/apt-source.log" >&2; exit 1; }

png_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
jpeg_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -n "$png_src" ] && [ -n "$jpeg_src" ] || { echo "cross-deps: the sources were not unpacked" >&2; exit 1; }

common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

# libjpeg: the static library and its public headers. JUCE reads the decoder's
# internals too (jpegint.h), which the library's own install leaves out.
cmake -S "$jpeg_src" -B "$deps/jpeg-build" "${common[@]}" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >"$deps/jpeg-configure.log"
cmake --build "$deps/jpeg-build" --target jpeg-static -j "$jobs" >"$deps/jpeg-build.log"
cp "$deps/jpeg-build/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$deps/jpeg-build/jconfig.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" "$jpeg_src/jpeglib.h" \
   "$prefix/include/"

# jconfig.h skips its "boolean" once <rpcndr.h> has been read, leaving the
# type to Windows' global one. JUCE reads the library's headers inside a
# namespace of its own, after windows.h, and names the type through that
# namespace, so the typedef must be there every time; it is the same unsigned
# char that Windows and the library itself use.
guard='#ifndef __RPCNDR_H__            /* don'"'"'t conflict if rpcndr.h already read */'
grep -qF "$guard" "$prefix/include/jconfig.h" || { echo "cross-deps: jconfig.h has no boolean guard to lift" >&2; exit 1; }
awk -v guard="$guard" '
    $0 == guard { lifting = 1; next }
    lifting && /^#endif/ { lifting = 0; next }
    { print }
' "$prefix/include/jconfig.h" >"$prefix/include/jconfig.h.new"
mv "$prefix/include/jconfig.h.new" "$prefix/include/jconfig.h"

# libpng, against mingw's static zlib.
cmake -S "$png_src" -B "$deps/png-build" "${common[@]}" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
      -DZLIB_INCLUDE_DIR="/usr/$triple/include" -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" >"$deps/png-configure.log"
cmake --build "$deps/png-build" --target png_static -j "$jobs" >"$deps/png-build.log"
png_lib=$(find "$deps/png-build" -maxdepth 1 -name 'libpng*.a' | head -n 1)
cp "$png_lib" "$prefix/lib/libpng.a"
cp "$png_src/png.h" "$png_src/pngconf.h" "$deps/png-build/pnglibconf.h" "$prefix/include/"

for f in "${wanted[@]}"; do
    [ -f "$prefix/$f" ] || { echo "cross-deps: $prefix/$f was not made" >&2; exit 1; }
done
echo "cross-deps: made $prefix"
