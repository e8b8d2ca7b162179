#!/usr/bin/env bash
# Opens each overlay panel with its page button, photographs it and closes it
# with its "X", checking that the main view shows again.
source "$(dirname "$0")/lib.sh"
program_setup "$1" "$2" panels

start_app

open_and_close ()
{
    local name=$1 x=$2 y=$3
    click_at "$x" "$y"
    mouse_to 300 380
    [ "$(count_colour 0 0 600 6 0094D8)" -eq 0 ] || fail "$name panel leaves the header stripe showing"
    screenshot "panel-$name"
    click_at 552 33
    mouse_to 300 380
    expect_pixel 285 200 "70,69,69" 3 "VST3 tile after closing $name"
}

open_and_close eula 72 456
open_and_close support 174 486
open_and_close settings 276 456
open_and_close changes 276 486

# A pressed page button turns green until released.
mouse_to 174 456
xdotool mousedown 1 sleep 0.4
expect_pixel 130 450 "134,207,122" 3 "WEBSITE while pressed"
mouse_to 300 380
xdotool mouseup 1 sleep 0.3

close_app_and_expect_exit_code_0
echo "panels: ok"
