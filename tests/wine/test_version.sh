#!/usr/bin/env bash
# The installed version as Windows reports it (the plug-in file's version resource,
# read through Windows' own API under Wine) decides each tile's colour: older than
# the carried 1.4.0 is orange, 1.10 is newer (compared as numbers) and blue. Colours
# at rest carry alpha 0xE6 over the dark background; under the mouse they are opaque.
#
#   test_version.sh <mv_installer.exe> <build folder> <fixture folder>
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" version
fixtures=$3

# format, plug-in file version, expected colour, point of plain fill on its tile
cases="VST3 1.3.9.0 E08A2A 285,210
CLAP 1.10.0.0 0094D8 567,210
AAX 1.3.9.0 E08A2A 285,282"

while read -r format version _ _; do
    [ -f "$fixtures/orvik-$version.dll" ] || fail "no fixture for version $version"
    wine_place_plugin "$format" "$fixtures/orvik-$version.dll"
done <<<"$cases"

start_app
mouse_to 300 380
screenshot wine-version
while read -r format version colour point; do
    expect_pixel ${point/,/ } "$(blend_over E6$colour 111111)" 2 "$format tile with version $version, at rest"
done <<<"$cases"

# Under the mouse the VST3 tile is opaque orange.
mouse_to 200 230
expect_pixel 285 210 "224,138,42" 1 "VST3 tile with version 1.3.9.0, under the mouse"

close_app_and_expect_exit_code_0
echo "wine version: ok"
