#!/usr/bin/env bash
# Two copies of the installer at work at once. Another copy is installing VST3
# into the same folder, taking its time, when INSTALL is clicked here. The click
# waits for that copy to finish instead of taking its staging folder for a
# leftover: the other copy's bundle goes in complete, then this copy's, and the
# folder ends up holding the carried bundle and nothing beside it.
source "$(dirname "$0")/lib.sh"
program_setup "$1" "$2" two_copies

other_copy="$BUILD_DIR/tests/dravel_slow_install"
[ -x "$other_copy" ] || fail "no $other_copy"
carried="$BUILD_DIR/resources/bundles/Orvik.vst3"
[ -d "$carried" ] || fail "no carried bundle at $carried"
folder="$DRAVEL_SYSTEM_ROOT/Common Files/VST3"
staging="$folder/.dravel-Orvik.vst3.new"
mkdir -p "$folder"

start_app
mouse_to 300 380
click_at 159 210          # VST3

"$other_copy" "$DRAVEL_SYSTEM_ROOT/Run" "$folder" 6 >"$WORK/other-copy.log" 2>&1 &
other_pid=$!
wait_until 10 "[ -d '$staging' ]" || fail "the other copy made no staging folder"

click_at 546 471          # INSTALL
sleep 2
[ -d "$staging" ] || fail "INSTALL took the other copy's staging folder for a leftover"
[ ! -e "$folder/Orvik.vst3" ] || fail "INSTALL did not wait for the other copy"

code=0
wait "$other_pid" || code=$?
[ "$code" -eq 0 ] || fail "the other copy's install failed (exit code $code)"

wait_until 20 "[ \"\$(ls -A '$folder')\" = Orvik.vst3 ] && diff -r '$carried' '$folder/Orvik.vst3' >/dev/null" \
    || fail "the folder does not hold just the carried bundle: $(ls -A "$folder")"
mouse_to 300 380
screenshot two-copies-success
expect_pixel 285 200 "17,17,17" 3 "the tiles are gone"
[ "$(count_colour 96 240 408 84 86CF7A)" -gt 100 ] || fail "no green success picture"
close_app_and_expect_exit_code_0
echo "two copies: ok"
