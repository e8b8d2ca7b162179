#!/usr/bin/env bash
# Starts the installer, checks its square 600 x 600 window, photographs it,
# closes it through the window manager and checks the clean exit.
source "$(dirname "$0")/lib.sh"
program_setup "$1" "$2" startup

touch "$DRAVEL_SYSTEM_ROOT/Temp/script.sh"
mkdir -p "$DRAVEL_SYSTEM_ROOT/Temp/keep/script.sh"

start_app --some-argument that is ignored

read -r x y w h < <(window_geometry)
[ "$w" -eq 600 ] && [ "$h" -eq 600 ] || fail "window content is ${w}x${h}, expected 600x600"

screenshot startup

# The main view's own drawing fills the window.
[ "$(pixel_at 300 300)" = "17,17,17" ] || fail "centre pixel is $(pixel_at 300 300), expected the dark background"

close_app_and_expect_exit_code_0

[ ! -e "$DRAVEL_SYSTEM_ROOT/Temp/script.sh" ] || fail "script.sh was not removed"
[ -d "$DRAVEL_SYSTEM_ROOT/Temp/keep/script.sh" ] || fail "an unrelated folder was touched"
echo "startup: ok"
