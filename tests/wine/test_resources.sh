#!/usr/bin/env bash
# Reads back from mv_installer.exe what Windows reads from it before any of our code
# runs: that it is a 64-bit GUI program importing only Windows' own DLLs, its manifest,
# its version block and its two icon groups.
#
#   test_resources.sh <mv_installer.exe> <build folder>
set -euo pipefail

exe=$1
work="$2/test-tmp/windows/resources"
rm -rf "$work"
mkdir -p "$work"

fail ()
{
    echo "FAIL: $*" >&2
    exit 1
}

[ -f "$exe" ] || fail "no executable at $exe"

#------------------------------------------------------------------------------
# The PE header and the import table.

x86_64-w64-mingw32-objdump -p "$exe" >"$work/headers.txt"
grep -Eq '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' "$work/headers.txt" || fail "not a 64-bit (PE32+) image"
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' "$work/headers.txt" || fail "not a Windows GUI program"

# DLLs that every 64-bit Windows has in System32. A MinGW runtime DLL (libstdc++,
# libgcc, libwinpthread) or a library's DLL (zlib1, libpng16, libjpeg) would have to
# ship beside the executable, which then is no longer self-contained.
system_dlls=(advapi32 comctl32 comdlg32 crypt32 d2d1 dwmapi dwrite dxgi gdi32 gdiplus imm32 kernel32
             msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version
             wininet winmm ws2_32 wsock32)

imports=$(awk '/DLL Name:/ { print tolower($3) }' "$work/headers.txt")
[ -n "$imports" ] || fail "no imports found"
for dll in $imports; do
    [[ " ${system_dlls[*]} " == *" ${dll%.dll} "* ]] || fail "imports $dll, which is not one of Windows' own DLLs"
done
for dll in kernel32.dll user32.dll gdi32.dll; do
    grep -qx "$dll" <<<"$imports" || fail "does not import $dll: the import table was not read"
done

#------------------------------------------------------------------------------
# The resources, decompiled.

x86_64-w64-mingw32-windres -J coff -O rc -i "$exe" -o "$work/resources.rc"
rc="$work/resources.rc"

# resource_body NAME TYPE: the lines between BEGIN and END of one resource.
resource_body ()
{
    awk -v head="$1 $2" '
        index($0, head) == 1 { found = 1; next }
        found && /^BEGIN/ { inside = 1; next }
        inside && /^END/ { exit }
        inside { print }' "$rc"
}

# Manifest: its text is stored as quoted lines with doubled quotes.
resource_body 1 24 | sed -E 's/^ *"//; s/"$//; s/""/"/g; s/\\n$//' | tr '\n' ' ' | tr -s ' ' >"$work/manifest.txt"
[ -s "$work/manifest.txt" ] || fail "no manifest (RT_MANIFEST resource 1)"

# element NAME: the manifest's elements of that name, one a line.
element ()
{
    grep -o "<$1 [^>]*>" "$work/manifest.txt" || true
}

execution_level=$(element requestedExecutionLevel)
[ "$(grep -c . <<<"$execution_level")" -eq 1 ] || fail "expected one requestedExecutionLevel, got: $execution_level"
for attribute in 'level="requireAdministrator"' 'uiAccess="false"'; do
    grep -qF "$attribute" <<<"$execution_level" || fail "requestedExecutionLevel lacks $attribute: $execution_level"
done

controls=$(element assemblyIdentity | grep -F 'name="Microsoft.Windows.Common-Controls"') \
    || fail "no dependency on Microsoft.Windows.Common-Controls"
for attribute in 'type="win32"' 'version="6.0.0.0"' 'processorArchitecture="*"' 'language="*"' \
                 'publicKeyToken="6595b64144ccf1df"'; do
    grep -qF "$attribute" <<<"$controls" || fail "the Common-Controls dependency lacks $attribute: $controls"
done
grep -q '<dependency> *<dependentAssembly> *<assemblyIdentity [^>]*Common-Controls' "$work/manifest.txt" \
    || fail "the Common-Controls identity is not a dependency"

# Version block: exactly one, with these fixed and string entries.
[ "$(grep -c ' VERSIONINFO$' "$rc")" -eq 1 ] || fail "expected one version block"
version_block=$(awk '/ VERSIONINFO$/ { inside = 1 } inside { print } inside && /^END/ { exit }' "$rc")

expect_line ()
{
    grep -qxF "$1" <<<"$(sed -E 's/^ +//' <<<"$version_block")" || fail "version block lacks: $1"
}

expect_line 'FILEVERSION 1, 3, 0, 0'
expect_line 'PRODUCTVERSION 1, 3, 0, 0'
expect_line 'VALUE "FileDescription", "mv_installer"'
expect_line 'VALUE "ProductName", "mv_installer"'
expect_line 'VALUE "FileVersion", "1.3.0"'
expect_line 'VALUE "ProductVersion", "1.3.0"'
expect_line 'VALUE "CompanyName", "Morvane"'
grep -Eq '^ *VALUE "LegalCopyright", ".*Morvane.*"$' <<<"$version_block" || fail "no legal notice naming Morvane"

# Icons: two groups of the same four images, 16, 32 and 48 pixels at 32 bits per
# pixel and a 256 pixel PNG image (written as width and height 0).
declare -A group_images=()
for group in IDI_ICON1 IDI_ICON2; do
    body=$(resource_body "\"$group\"" 14)
    [ -n "$body" ] || fail "no icon group $group"
    entries=$(grep -E '^ *"\\[0-7]{3}' <<<"$body" || true)
    sizes=$(sed -E 's/^ *"\\([0-7]{3}).*/\1/' <<<"$entries" | while read -r octal; do echo $(( 8#$octal )); done | sort -n | tr '\n' ' ')
    [ "$sizes" = "0 16 32 48 " ] || fail "$group holds images of widths '$sizes', expected 16, 32, 48 and 256 (0)"
    while read -r line; do
        [[ $line =~ \"\\([0-7]{3})\\([0-7]{3})\\000\\000\",\ *1,\ *32,\ *0x[0-9a-fA-F]+L,\ *([0-9]+) ]] \
            || fail "$group: entry is not a 32-bit square image: $line"
        [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] || fail "$group: entry is not square: $line"
        group_images[$group]+="$(( 8#${BASH_REMATCH[1]} )):${BASH_REMATCH[3]} "
    done <<<"$entries"
done

# The 256 pixel image is PNG data ("\x89PNG" read as a little-endian word); the
# small ones are bitmaps (a 40-byte BITMAPINFOHEADER, 32 bits per pixel).
for group in IDI_ICON1 IDI_ICON2; do
    for image in ${group_images[$group]}; do
        size=${image%%:*}
        id=${image#*:}
        read -r -a words <<<"$(resource_body "$id" 3 | head -n 1 | tr -d ' ' | tr ',' ' ')"
        word0=${words[0]:-}
        word3=${words[3]:-}
        if [ "$size" -eq 0 ]; then
            [ "$word0" = "0x474e5089L" ] || fail "$group: the 256 pixel image is not PNG (starts $word0)"
        else
            [ "$word0" = "0x28L" ] || fail "$group: the $size pixel image is not a bitmap (starts $word0)"
            [ "$word3" = "0x200001L" ] || fail "$group: the $size pixel image is not 32 bits per pixel ($word3)"
        fi
    done
done

# Both groups show the same picture: images of one size carry the same bytes.
for image in ${group_images[IDI_ICON1]}; do
    size=${image%%:*}
    other=$(tr ' ' '\n' <<<"${group_images[IDI_ICON2]}" | grep "^$size:")
    [ "$(resource_body "${image#*:}" 3)" = "$(resource_body "${other#*:}" 3)" ] \
        || fail "IDI_ICON1 and IDI_ICON2 differ in their $size pixel image"
done

echo "resources: ok"
