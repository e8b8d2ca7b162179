#!/usr/bin/env bash
# Uninstalling on Windows (Wine): installed formats start ticked; with CLAP unticked,
# a click on INSTALL while Shift is held deletes the VST3 bundle (a file of it
# read-only) and the AAX bundle, and nothing else. The AAX bundle also holds a
# second name of someone else's read-only file: Wine 8 cannot delete a read-only
# name without clearing the mark, which the file shares with its other name, so
# that name stays, the file is left as it was and the screen shows a failure.
# Each bundle leaves its name whole before it is taken apart, so what stays of
# the AAX bundle stands under its removal name, not at the bundle's name.
# Closing the window ends the process with exit code 0 after the program has
# removed "script.sh" from the user's temporary folder.
#
#   test_uninstall.sh <mv_installer.exe> <build folder> <fixture folder>
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" uninstall
release_dll="$3/orvik-1.4.0.0.dll"
[ -f "$release_dll" ] || fail "no fixture $release_dll"

for format in VST3 CLAP AAX; do
    wine_place_plugin $format "$release_dll"
done
# Windows marks desktop.ini read-only of its own accord; the user asked for the
# bundle to go all the same.
touch "$(wine_bundle VST3)/desktop.ini"
wine_mark_read_only "$(wine_bundle VST3)/desktop.ini"
shared="$WINE_C/users/shared.txt"
echo "someone else's" >"$shared"
wine_mark_read_only "$shared"
ln "$shared" "$(wine_bundle AAX)/Contents/shared.txt"
neighbour="$(dirname "$(wine_bundle VST3)")/Another.vst3"
touch "$neighbour"

temp=$(wine_folder TEMP)
[ -d "$temp" ] || fail "no temporary folder for the Wine user ($temp)"
touch "$temp/script.sh"

start_app
mouse_to 300 380
for point in "24 210" "306 210" "24 282"; do
    expect_pixel $point "211,197,95" 2 "outline of an installed tile at ($point)"
done

click_at 441 210          # unticks CLAP
mouse_to 300 380
expect_pixel 306 210 "$(blend_over E60094D8 111111)" 2 "CLAP tile after unticking"

mouse_to 546 471
xdotool keydown shift sleep 0.4
screenshot wine-uninstall-shift
xdotool click 1 sleep 0.4 keyup shift sleep 0.3

# The screen shows the result only once the click's work is done: what is left
# is looked at after that, not while the removal still runs.
mouse_to 300 380
wait_until 20 "[ \"\$(count_colour 24 168 552 228 E08A2A)\" -gt 100 ]" || fail "the screen shows no failure line"
screenshot wine-uninstall-failed
[ ! -e "$(wine_bundle VST3)" ] && [ ! -e "$(wine_bundle AAX)" ] \
    || fail "Shift and INSTALL did not remove the VST3 and AAX bundles"
aax_gone="$(dirname "$(wine_bundle AAX)")/.dravel-Orvik.aaxplugin.gone"
left=$(cd "$aax_gone" && find . -type f) || fail "nothing of the AAX bundle waits under its removal name"
[ "$left" = "./Contents/shared.txt" ] || fail "what is left of the AAX bundle holds more than the shared name: $left"
[ "$(cat "$shared")" = "someone else's" ] && [ "$(stat -c %A "$shared" | cut -c 3)" = "-" ] \
    || fail "the file with a second name in the AAX bundle was changed: $(stat -c %A "$shared")"
cmp -s "$release_dll" "$(wine_bundle CLAP)" || fail "the unticked CLAP bundle was touched"
[ -f "$neighbour" ] || fail "another plug-in in the VST3 folder was removed"
[ -d "$WINE_C/Program Files/Common Files/Avid/Audio/Plug-Ins" ] || fail "the AAX folder itself was removed"

close_app_and_expect_exit_code_0
[ ! -e "$temp/script.sh" ] || fail "script.sh is still in the temporary folder"
echo "wine uninstall: ok"
