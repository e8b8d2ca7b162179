#!/usr/bin/env bash
# A running host has the CLAP plug-in loaded (Windows, Wine). Windows lets a
# loaded file be renamed but not deleted, so UNINSTALL moves it whole to its
# removal name and shows CLAP failed: the plug-in is still there, beside its
# name, where only a host that scans folders recursively would find it.
#
# That remainder must not keep the plug-in away until the host quits: the next
# INSTALL steps around what it cannot remove and puts the new plug-in whole at
# its name, yet still shows CLAP failed, since an old copy is left beside it.
# Once the host has quit, one more INSTALL removes the remainder and succeeds,
# leaving nothing but the plug-in.
#
#   test_loaded.sh <mv_installer.exe> <build folder> <fixture folder>
#
# The installed plug-in is compared with the one the executable was built from,
# which its build folder keeps in resources/bundles.
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" loaded
release_dll="$3/orvik-1.4.0.0.dll"
[ -f "$release_dll" ] || fail "no fixture $release_dll"
carried="$(dirname "$1")/../../resources/bundles/Orvik.clap"
[ -f "$carried" ] || fail "no CLAP plug-in beside the executable's build ($carried)"
# Else a remainder put back at the plug-in's name would pass for the new plug-in.
! cmp -s "$release_dll" "$carried" || fail "the carried CLAP plug-in is the fixture itself"

x86_64-w64-mingw32-gcc -municode -O2 -s -Wall -Wextra -o "$WORK/hold_open.exe" "$(dirname "$0")/hold_open.c" \
    || fail "could not build hold_open.exe"

clap=$(wine_bundle CLAP)
clap_folder=$(dirname "$clap")
gone="$clap_folder/.dravel-Orvik.clap.gone"
yellow="211,197,95"
idle="300 380"

wine_place_plugin CLAP "$release_dll"
wine "$WORK/hold_open.exe" --load "$(winepath -w "$WORK/loaded")" "$(winepath -w "$clap")" >"$WORK/hold_open.log" 2>&1 &
host_pid=$!
wait_until 30 "[ -s '$WORK/loaded' ]" || fail "hold_open.exe did not load the plug-in: $(cat "$WORK/hold_open.log")"

# UNINSTALL while the host has it loaded.
start_app
mouse_to $idle
expect_pixel 306 210 "$yellow" 2 "outline of the installed CLAP tile"
mouse_to 546 471
xdotool keydown shift sleep 0.4
xdotool click 1 sleep 0.4 keyup shift
mouse_to $idle
wait_until 20 "[ \"\$(count_colour 24 168 552 228 E08A2A)\" -gt 100 ]" || fail "the uninstall shows no failure line"
screenshot wine-loaded-uninstall
[ ! -e "$clap" ] || fail "the loaded plug-in is still at its name after UNINSTALL"
cmp -s "$release_dll" "$gone" || fail "the loaded plug-in does not wait whole under its removal name"
close_app_and_expect_exit_code_0

# INSTALL while the host still has the old plug-in loaded.
start_app
mouse_to $idle
click_at 441 210
mouse_to $idle
expect_pixel 306 210 "$yellow" 2 "outline of the ticked CLAP tile"
click_at 546 471
mouse_to $idle
wait_until 20 "[ \"\$(count_colour 24 168 552 228 E08A2A)\" -gt 100 ]" \
    || fail "INSTALL beside a remainder it cannot remove shows no failure line"
screenshot wine-loaded-install-beside
[ -f "$clap" ] || fail "INSTALL put no plug-in at its name while a host held the old one"
cmp -s "$carried" "$clap" || fail "the plug-in installed beside the remainder differs from the carried one"
cmp -s "$release_dll" "$gone" || fail "the loaded plug-in no longer waits whole under its removal name"
beside=$(LC_ALL=C ls -A "$clap_folder")
[ "$beside" = "$(printf '%s\n' .dravel-Orvik.clap.gone Orvik.clap)" ] \
    || fail "the CLAP folder holds more than the plug-in and the remainder: $(echo $beside)"
close_app_and_expect_exit_code_0

# The host quits; the next INSTALL clears the remainder.
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true

start_app
mouse_to $idle
expect_pixel 306 210 "$yellow" 2 "outline of the installed CLAP tile after the host quit"
click_at 546 471
mouse_to $idle
wait_until 20 "[ \"\$(count_colour 96 240 408 84 86CF7A)\" -gt 100 ]" \
    || fail "INSTALL after the host quit shows no green success picture"
screenshot wine-loaded-install-after
beside=$(LC_ALL=C ls -A "$clap_folder")
[ "$beside" = "Orvik.clap" ] || fail "the CLAP folder holds more than the plug-in: $(echo $beside)"
cmp -s "$carried" "$clap" || fail "the plug-in installed after the host quit differs from the carried one"
close_app_and_expect_exit_code_0
echo "wine loaded: ok"
