# Shared steps of the whole-program tests: a private X server with a window
# manager, the real executable against a temporary system root, and helpers to
# drive and photograph it. Source this file; call program_setup first.
set -Eeuo pipefail
# A command that fails on its own ends the test; say which one.
trap 'echo "FAIL: \"$BASH_COMMAND\" exited with $? (${BASH_SOURCE[0]##*/}:$LINENO)" >&2' ERR

program_setup ()
{
    APP="$1"
    # Absolute, since Wine refuses a relative WINEPREFIX made from it.
    BUILD_DIR=$(cd "$2" && pwd)
    TEST_NAME="$3"

    WORK="$BUILD_DIR/test-tmp/program/$TEST_NAME"
    SHOTS="$BUILD_DIR/screenshots"
    rm -rf "$WORK"
    mkdir -p "$WORK/root/ProgramData" "$WORK/root/Temp" "$WORK/root/Common Files" "$SHOTS"
    # Like a machine's, the root is writable by its owner alone; under a root
    # that others may write, the program refuses to take its install lock.
    chmod 755 "$WORK/root"

    export DRAVEL_SYSTEM_ROOT="$WORK/root"
    export HOME="$WORK/home"
    mkdir -p "$HOME"

    APP_PID=""
    XVFB_PID=""
    WM_PID=""
    trap program_teardown EXIT

    # Let the server pick a free display number and tell us which. Servers of
    # parallel tests that pick their numbers at the same moment can leave a
    # fresh display refusing its first client for a while (seen as a window
    # manager that could not open it), so one test at a time starts its server
    # and window manager. The lock is not handed to either.
    local fifo="$WORK/displayfd"
    mkfifo "$fifo"
    exec 9>"$BUILD_DIR/test-tmp/display.lock"
    flock 9
    Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$fifo" 9>&- >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local number
    read -r -t 20 number <"$fifo" || fail "Xvfb gave no display number: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$number"

    openbox 9>&- >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_until 20 "wmctrl -m >/dev/null 2>&1" \
        || fail "no window manager on $DISPLAY: $(cat "$WORK/openbox.log")"
    exec 9>&-
}

# program_teardown [STATUS]: ends what the test started and exits with STATUS,
# by default the status of the command before it.
program_teardown ()
{
    local status=${1:-$?}
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
    [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    exit $status
}

fail ()
{
    echo "FAIL: $*" >&2
    exit 1
}

# wait_until SECONDS COMMAND: polls COMMAND every 0.1 s until it succeeds.
wait_until ()
{
    local deadline=$(( $(date +%s) + $1 ))
    while ! eval "$2"; do
        [ "$(date +%s)" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# Finds the visible window titled mv_installer. xdotool gives up when a
# window vanishes while it walks the tree, so the search is simply repeated.
find_window ()
{
    WINDOW=$(xdotool search --onlyvisible --name '^mv_installer$' 2>/dev/null | head -n 1) || true
    [ -n "$WINDOW" ] && xdotool getwindowgeometry "$WINDOW" >/dev/null 2>&1
}

start_app ()
{
    "$APP" "$@" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    wait_until 30 find_window || fail "no window titled mv_installer appeared"
    # JUCE may replace its native window while it sets it up; let it settle
    # and the window manager place it, then take the window that stayed.
    sleep 1
    wait_until 10 find_window || fail "the mv_installer window went away"
}

# Prints "X Y W H" of the window's content area on the screen. (xdotool's own
# geometry counts the window manager's frame twice for reparented windows.)
window_geometry ()
{
    xwininfo -id "$WINDOW" | awk '
        /Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

screenshot ()
{
    import -window root "$SHOTS/$1.png"
    echo "screenshot: $SHOTS/$1.png"
}

# click_at X Y: clicks at a point given in the main view's own coordinates.
click_at ()
{
    local x y w h
    read -r x y w h < <(window_geometry)
    xdotool mousemove $((x + $1)) $((y + $2)) sleep 0.2 click 1 sleep 0.3
}

# Colour of one pixel of the screen, as "R,G,B", at view coordinates.
pixel_at ()
{
    local x y w h
    read -r x y w h < <(window_geometry)
    import -window root -crop "1x1+$((x + $1))+$((y + $2))" -depth 8 rgb:- | od -An -tu1 | awk '{ print $1 "," $2 "," $3 }'
}

close_app_and_expect_exit_code_0 ()
{
    wmctrl -i -c "$WINDOW"
    local code=0
    wait_until 20 "! kill -0 $APP_PID 2>/dev/null" \
        || fail "the program did not quit after its window was closed (window $(xwininfo -id "$WINDOW" >/dev/null 2>&1 && echo still there || echo gone), window manager $(kill -0 "$WM_PID" 2>/dev/null && echo running || echo gone)): $(tail -n 5 "$WORK/app.log")"
    wait "$APP_PID" || code=$?
    APP_PID=""
    [ "$code" -eq 0 ] || fail "exit code $code"
}

# mouse_to X Y: moves the pointer to a point in the main view's coordinates.
mouse_to ()
{
    local x y w h
    read -r x y w h < <(window_geometry)
    xdotool mousemove $((x + $1)) $((y + $2)) sleep 0.4
}

# pixel_near ACTUAL EXPECTED TOLERANCE: two "R,G,B" colours within TOLERANCE per channel.
pixel_near ()
{
    local ar ag ab er eg eb d
    IFS=, read -r ar ag ab <<<"$1"
    IFS=, read -r er eg eb <<<"$2"
    [[ "$ar$ag$ab" =~ ^[0-9]+$ ]] || return 1
    for d in $((ar - er)) $((ag - eg)) $((ab - eb)); do
        [ "${d#-}" -le "$3" ] || return 1
    done
}

# expect_pixel X Y R,G,B [TOLERANCE] [WHAT]: a screen pixel in view coordinates.
# A busy machine may take a while to repaint, so the pixel is read again for a
# few seconds before the test gives up.
expect_pixel ()
{
    local expected=$3 tolerance=${4:-3} what=${5:-pixel} actual
    local deadline=$(( $(date +%s) + 10 ))
    while :; do
        actual=$(pixel_at "$1" "$2" 2>/dev/null) || actual="unreadable"
        pixel_near "$actual" "$expected" "$tolerance" && return 0
        [ "$(date +%s)" -lt "$deadline" ] || fail "$what is $actual, expected $expected"
        sleep 0.2
    done
}

# count_colour X Y W H RRGGBB: pixels of exactly that colour in a view area.
count_colour ()
{
    local x y w h
    read -r x y w h < <(window_geometry)
    import -window root -crop "${3}x${4}+$((x + $1))+$((y + $2))" -depth 8 txt:- | grep -ci "#$5" || true
}

#==============================================================================
# The Windows executable under Wine. Call wine_setup in place of program_setup;
# start_app, window_geometry, click_at, pixel_at, screenshot and
# close_app_and_expect_exit_code_0 then drive the Windows program as they drive
# the native one. Windows' folders are reached through WINE_C, the prefix's C:
# drive (e.g. "$WINE_C/ProgramData" is C:\ProgramData).

# wine_setup EXE BUILD_DIR TEST_NAME: a private display as for program_setup,
# and a fresh Wine prefix in the test's folder, made before the program starts.
wine_setup ()
{
    [ -f "$1" ] || { echo "FAIL: no Windows executable at $1" >&2; exit 1; }
    local exe
    exe=$(realpath "$1")

    program_setup "$exe" "$2" "wine/$3"
    trap wine_teardown EXIT

    export WINEPREFIX="$WORK/prefix"
    export WINEDEBUG=-all
    # No Mono or Gecko: nothing here is .NET or HTML, and their installers would
    # ask on screen. dxgi: see vblank_dxgi.c, made here and put into the prefix.
    export WINEDLLOVERRIDES="mscoree=d;mshtml=d;dxgi=n"
    WINE_C="$WINEPREFIX/drive_c"

    local here
    here=$(dirname "${BASH_SOURCE[0]}")
    x86_64-w64-mingw32-gcc -shared -O2 -s -Wall -Wextra -o "$WORK/dxgi.dll" "$here/../wine/vblank_dxgi.c" -ldxguid \
        || fail "could not build the vertical-blank dxgi.dll"

    wineboot --init >"$WORK/wineboot.log" 2>&1 || fail "wineboot could not make the prefix"
    [ -d "$WINE_C/ProgramData" ] || fail "the Wine prefix has no C:\\ProgramData"
    cp "$WORK/dxgi.dll" "$WINE_C/windows/system32/dxgi.dll"

    # start_app runs "$APP"; let that be the executable under Wine.
    APP="$WORK/run-under-wine.sh"
    printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$exe" >"$APP"
    chmod +x "$APP"
}

wine_teardown ()
{
    local status=$?
    wineserver -k >/dev/null 2>&1 || true
    # Handed on, not set with a subshell's exit: under set -e a failing
    # status would end the shell before the display is stopped.
    program_teardown "$status"
}

# Prints the Unix path of a folder that Windows names by an environment
# variable of the Wine session, e.g. wine_folder TEMP.
wine_folder ()
{
    local windows_path
    windows_path=$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')
    winepath -u "$windows_path" 2>/dev/null | sed 's:/$::'
}

# wine_bundle FORMAT / wine_plugin_file FORMAT (VST3, CLAP or AAX): where the
# plug-in's bundle and the file carrying its version lie in Windows' default
# install folders.
wine_bundle ()
{
    local common="$WINE_C/Program Files/Common Files"
    case "$1" in
        VST3) echo "$common/VST3/Orvik.vst3" ;;
        CLAP) echo "$common/CLAP/Orvik.clap" ;;
        AAX) echo "$common/Avid/Audio/Plug-Ins/Orvik.aaxplugin" ;;
        *) fail "no format $1" ;;
    esac
}

wine_plugin_file ()
{
    case "$1" in
        VST3) echo "$(wine_bundle VST3)/Contents/x86_64-win/Orvik.vst3" ;;
        CLAP) wine_bundle CLAP ;;
        AAX) echo "$(wine_bundle AAX)/Contents/x64/Orvik.aaxplugin" ;;
        *) fail "no format $1" ;;
    esac
}

# wine_place_plugin FORMAT DLL: puts DLL in place as that format's plug-in file,
# as if a bundle of that version were installed.
wine_place_plugin ()
{
    local file
    file=$(wine_plugin_file "$1")
    mkdir -p "$(dirname "$file")"
    cp "$2" "$file"
}

# wine_mark_read_only FILE: sets a file's read-only attribute as Windows programs
# do (Wine keeps it as the missing write permission).
wine_mark_read_only ()
{
    wine cmd /c attrib +r "$(winepath -w "$1")" >/dev/null 2>&1
    [ "$(stat -c %A "$1" | cut -c 3)" = "-" ] || fail "attrib +r did not mark $1 read-only"
}

# colour_within ACTUAL EXPECTED TOLERANCE: both "R,G,B"; true when no channel
# differs by more than TOLERANCE.
colour_within ()
{
    local -a a e
    IFS=, read -r -a a <<<"$1"
    IFS=, read -r -a e <<<"$2"
    [ ${#a[@]} -eq 3 ] || return 1
    local i d
    for i in 0 1 2; do
        d=$(( a[i] - e[i] ))
        [ "${d#-}" -le "$3" ] || return 1
    done
}

# blend_over ARGB_HEX BACKGROUND_RGB_HEX: the colour, as "R,G,B", of a colour
# with alpha painted over an opaque background, rounded to the nearest value.
blend_over ()
{
    local c=$(( 16#$1 )) b=$(( 16#$2 ))
    local a=$(( (c >> 24) & 255 )) out="" shift s d
    for shift in 16 8 0; do
        s=$(( (c >> shift) & 255 ))
        d=$(( (b >> shift) & 255 ))
        out+="$(( (s * a + d * (255 - a) + 127) / 255 )),"
    done
    echo "${out%,}"
}
