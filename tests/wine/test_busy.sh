#!/usr/bin/env bash
# Busy files on Windows (Wine): another process holds three files of the VST3
# bundle and three of the AAX bundle open without sharing their deletion, as a
# running host or a scanner does. UNINSTALL of both waits for them a few seconds
# in all, not a few seconds each: the window comes back well before six waits
# of 5 seconds could end, shows a failure line, and every held file is still
# there, so neither format can have been taken for done.
#
# An uninstall moves a bundle away whole before taking it apart. Windows refuses
# to move a folder with an open file in it, so there a held bundle stays whole at
# its name; Wine moves it all the same, and the VST3 bundle's held files wait
# under its removal name. The AAX bundle's folder is held open too, which both
# refuse to move: it stays whole, as Windows keeps a bundle whose files are held.
#
#   test_busy.sh <mv_installer.exe> <build folder> <fixture folder>
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" busy
release_dll="$3/orvik-1.4.0.0.dll"
[ -f "$release_dll" ] || fail "no fixture $release_dll"

x86_64-w64-mingw32-gcc -municode -O2 -s -Wall -Wextra -o "$WORK/hold_open.exe" "$(dirname "$0")/hold_open.c" \
    || fail "could not build hold_open.exe"

held=()
for format in VST3 AAX; do
    wine_place_plugin $format "$release_dll"
    bundle=$(wine_bundle $format)
    echo "[.ShellClassInfo]" >"$bundle/desktop.ini"
    echo "{}" >"$bundle/Contents/moduleinfo.json"
    held+=("$(wine_plugin_file $format)" "$bundle/desktop.ini" "$bundle/Contents/moduleinfo.json")
done
# A file of the AAX bundle that nobody holds: it goes only if the bundle is taken
# apart at its name.
echo "icon" >"$(wine_bundle AAX)/Plugin.ico"

windows_paths=()
for file in "${held[@]}" "$(wine_bundle AAX)"; do
    windows_paths+=("$(winepath -w "$file")")
done
wine "$WORK/hold_open.exe" "$(winepath -w "$WORK/held")" "${windows_paths[@]}" >"$WORK/hold_open.log" 2>&1 &
wait_until 30 "[ -s '$WORK/held' ]" || fail "hold_open.exe did not hold the files: $(cat "$WORK/hold_open.log")"

start_app
mouse_to 546 471
xdotool keydown shift sleep 0.4
started=$(date +%s%N)
xdotool click 1 sleep 0.4 keyup shift

# The click's work runs in the click handler, so the screen shows the result
# only once all of it is done.
mouse_to 300 380
wait_until 60 "[ \"\$(count_colour 24 168 552 228 E08A2A)\" -gt 100 ]" || fail "the screen shows no failure line"
took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
screenshot wine-busy-failed
echo "the uninstall with six held files took $took_ms ms"
[ "$took_ms" -lt 20000 ] || fail "the click took $took_ms ms: the waits for busy files did not end together"

vst3_gone="$(dirname "$(wine_bundle VST3)")/.dravel-Orvik.vst3.gone"
for file in "${held[@]}"; do
    [ -f "$file" ] || [ -f "$vst3_gone/${file#"$(wine_bundle VST3)/"}" ] || fail "a held file went: $file"
done
[ ! -e "$(wine_bundle VST3)" ] || [ ! -e "$vst3_gone" ] || fail "the VST3 bundle both stayed and moved"
[ -f "$(wine_bundle AAX)/Plugin.ico" ] || fail "the held AAX bundle was taken apart at its name"

close_app_and_expect_exit_code_0
echo "wine busy: ok"
