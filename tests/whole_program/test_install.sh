#!/usr/bin/env bash
# Ticks a format and installs it, as a person would: by mouse. Then restarts
# (the installed format starts ticked and blue) and uninstalls with Shift held.
source "$(dirname "$0")/lib.sh"
program_setup "$1" "$2" install

vst3="$DRAVEL_SYSTEM_ROOT/Common Files/VST3/Orvik.vst3"
clap="$DRAVEL_SYSTEM_ROOT/Common Files/CLAP/Orvik.clap"

start_app
mouse_to 300 380
# Colours at rest are drawn over the dark background (17,17,17).
expect_pixel 285 272 "70,69,69" 3 "AAX tile at rest"
mouse_to 200 300
expect_pixel 285 272 "94,92,92" 3 "AAX tile under the mouse"
mouse_to 300 380

# The click's work runs in the click handler, so the screen changes only once
# all of it is done: what is on disk is looked at after that.
success_shown="[ \"\$(count_colour 96 240 408 84 86CF7A)\" -gt 100 ]"

click_at 159 210          # VST3
click_at 546 471          # INSTALL
mouse_to 300 380
wait_until 20 "$success_shown" || fail "no green success picture"
screenshot install-success
expect_pixel 285 200 "17,17,17" 3 "the tiles are gone"
[ -f "$vst3/Contents/x86_64-win/Orvik.vst3" ] || fail "VST3 bundle not written"
[ ! -e "$clap" ] || fail "CLAP was not ticked but got installed"
close_app_and_expect_exit_code_0

start_app
mouse_to 300 380
expect_pixel 150 180 "211,197,95" 3 "yellow outline of the ticked VST3 tile"
expect_pixel 285 200 "3,135,196" 3 "installed VST3 tile in blue"
screenshot install-restart

mouse_to 546 471
xdotool keydown shift sleep 0.4
screenshot uninstall-shift
xdotool click 1 sleep 0.4 keyup shift sleep 0.3
mouse_to 300 380
wait_until 20 "$success_shown" || fail "Shift-click shows no success picture"
left=$(ls -A "$(dirname "$vst3")")
[ -z "$left" ] || fail "Shift-click left this in the VST3 folder: $left"
close_app_and_expect_exit_code_0
echo "install: ok"
