#!/usr/bin/env bash
# Installs all three formats on Windows (Wine) as a person would: a click on each
# tile ticks it, INSTALL writes the three bundles into Windows' default folders.
# The next start finds them: all three ticked and drawn as installed and up to date.
# INSTALL then replaces them, although a file of one is read-only, and leaves
# nothing beside them.
#
#   test_install.sh <mv_installer.exe> <build folder>
#
# The installed bundles are compared with those the executable was built from, which
# its build folder keeps in resources/bundles.
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" install
bundles="$(dirname "$1")/../../resources/bundles"
[ -d "$bundles/Orvik.vst3" ] || fail "no bundles beside the executable's build ($bundles)"

# Points in view coordinates at a 600 x 600 window: each tile's centre, a point on
# its left edge (under the outline of a ticked tile) and a point of plain fill.
declare -A centre=([VST3]="159 210" [CLAP]="441 210" [AAX]="159 282")
declare -A edge=([VST3]="24 210" [CLAP]="306 210" [AAX]="24 282")
declare -A fill=([VST3]="285 210" [CLAP]="567 210" [AAX]="285 282")
yellow="211,197,95"
idle="300 380"

start_app
mouse_to $idle
for format in VST3 CLAP AAX; do
    expect_pixel ${edge[$format]} "$(blend_over 59AAA6A6 111111)" 2 "$format tile before ticking"
done

for format in VST3 CLAP AAX; do
    click_at ${centre[$format]}
done
mouse_to $idle
for format in VST3 CLAP AAX; do
    expect_pixel ${edge[$format]} "$yellow" 2 "outline of the ticked $format tile"
done

click_at 546 471
wait_until 20 "[ -f '$(wine_plugin_file AAX)' ]" || fail "INSTALL wrote no AAX bundle"
sleep 1

common_files="$WINE_C/Program Files/Common Files"
installed=$(cd "$common_files" && find VST3 CLAP Avid -type f | LC_ALL=C sort)
expected="Avid/Audio/Plug-Ins/Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin
Avid/Audio/Plug-Ins/Orvik.aaxplugin/Plugin.ico
Avid/Audio/Plug-Ins/Orvik.aaxplugin/desktop.ini
CLAP/Orvik.clap
VST3/Orvik.vst3/Contents/Resources/moduleinfo.json
VST3/Orvik.vst3/Contents/x86_64-win/Orvik.vst3
VST3/Orvik.vst3/Plugin.ico
VST3/Orvik.vst3/desktop.ini"
[ "$installed" = "$expected" ] || fail "installed files differ: $(diff <(echo "$expected") <(echo "$installed") || true)"

for format in VST3 CLAP AAX; do
    bundle=$(wine_bundle $format)
    diff -r "$bundles/$(basename "$bundle")" "$bundle" >&2 || fail "the installed $format bundle differs from the carried one"
done

mouse_to $idle
screenshot wine-install-success
expect_pixel ${fill[VST3]} "17,17,17" 0 "where the VST3 tile was, after installing"
close_app_and_expect_exit_code_0

# Windows marks files and folders read-only of its own accord (desktop.ini and
# the folder it customises); a file of the VST3 bundle marked so must not stop
# the next install from replacing the bundle whole.
wine_mark_read_only "$(wine_bundle VST3)/desktop.ini"

start_app
mouse_to $idle
screenshot wine-install-restart
for format in VST3 CLAP AAX; do
    expect_pixel ${edge[$format]} "$yellow" 2 "outline of the installed $format tile after a restart"
    expect_pixel ${fill[$format]} "$(blend_over E60094D8 111111)" 2 "installed $format tile"
done

click_at 546 471
expect_pixel ${fill[VST3]} "17,17,17" 0 "where the VST3 tile was, after installing again"
screenshot wine-install-again
close_app_and_expect_exit_code_0
for format in VST3 CLAP AAX; do
    bundle=$(wine_bundle $format)
    beside=$(ls -A "$(dirname "$bundle")")
    [ "$beside" = "$(basename "$bundle")" ] || fail "the $format folder holds more than the bundle: $(echo $beside)"
    diff -r "$bundles/$(basename "$bundle")" "$bundle" >&2 || fail "the $format bundle installed again differs from the carried one"
done
echo "wine install: ok"
