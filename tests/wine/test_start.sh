#!/usr/bin/env bash
# First start of the Windows program on a fresh Windows (Wine): with the maker's
# folder present it writes the settings file with Windows' default folders, byte
# for byte, and creates none of those folders; its window is 600 x 600, carries the
# executable's icon and, closed, ends the process with exit code 0.
#
#   test_start.sh <mv_installer.exe> <build folder>
source "$(dirname "$0")/../whole_program/lib.sh"
wine_setup "$1" "$2" start

common_files="$WINE_C/Program Files/Common Files"
mkdir -p "$WINE_C/ProgramData/Morvane"

start_app

settings="$WINE_C/ProgramData/Morvane/DravelSettings.txt"
wait_until 10 "[ -s '$settings' ]" || fail "no settings file in C:\\ProgramData\\Morvane"

note="These are the paths that all Morvane installers will use for their respective formats. Edit them to personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; follow the naming and separator conventions exactly as you see them, or you could end up with unintended consequences. If you delete this file, the next time you run the Dravel for any MV product, a new one with the default locations will be written."
indent="                "
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'
    printf '<Dravel_Settings Important_Note:="%s"\r\n' "$note"
    printf '%s CLAP_Path="%s" VST3_Path="%s"\r\n' "$indent" \
        'C:\Program Files\Common Files\CLAP' 'C:\Program Files\Common Files\VST3'
    printf '%s AAX_Path="%s"/>\r\n' "$indent" 'C:\Program Files\Common Files\Avid\Audio\Plug-Ins'
} >"$WORK/expected-settings.txt"

cmp "$WORK/expected-settings.txt" "$settings" \
    || { diff <(cat -A "$WORK/expected-settings.txt") <(cat -A "$settings") >&2 || true; fail "the settings file differs"; }

for folder in CLAP VST3 Avid; do
    [ ! -e "$common_files/$folder" ] || fail "the first start created $folder in Common Files"
done

read -r x y w h < <(window_geometry)
[ "$w" -eq 600 ] && [ "$h" -eq 600 ] || fail "window content is ${w}x${h}, expected 600x600"

mouse_to 300 380
screenshot wine-start
expect_pixel 300 380 "17,17,17" 0 "the main view's background"
expect_pixel 300 3 "0,148,216" 0 "the top stripe"
expect_pixel 285 210 "$(blend_over 59AAA6A6 111111)" 2 "the VST3 tile, not installed"

# The text is set in the embedded Dosis Book, not in a face that Windows substitutes
# for a name it does not know. The title's ink, thresholded, as the native build draws
# it through FreeType: 201 pixels wide, about 1910 pixels of ink. Liberation Sans
# draws it about 304 wide with 3400 of ink; Dosis SemiBold 210 wide with 2880.
read -r title_width title_ink < <(
    import -window root -crop "440x52+$x+$((y + 40))" png:- \
        | convert png:- +repage -colorspace gray -threshold 30% -format '%w %[fx:round(mean*w*h)]\n' -trim info:)
[ "$title_width" -ge 197 ] && [ "$title_width" -le 205 ] \
    || fail "the title's ink is $title_width pixels wide, expected about 201 (Dosis Book)"
[ "$title_ink" -ge 1620 ] && [ "$title_ink" -le 2200 ] \
    || fail "the title has $title_ink pixels of ink, expected about 1910 (Dosis Book)"

# The window manager gets the window's icon from Windows' window class, which
# takes the executable's first icon. Check the 32 pixel image against our picture.
icon=$(xprop -id "$WINDOW" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | sed 's/^_NET_WM_ICON=//' | tr -d ' ')
icon_pixel ()
{
    # icon_pixel X Y: "R,G,B" of the 32 x 32 image, which may follow images of other sizes.
    awk -v RS=, -v want_x="$1" -v want_y="$2" '
        { v[NR] = $1 }
        END {
            i = 1
            while (i < NR) {
                w = v[i]; h = v[i + 1]
                if (w == 32 && h == 32) {
                    p = v[i + 2 + want_y * 32 + want_x]
                    printf "%d,%d,%d\n", int(p / 65536) % 256, int(p / 256) % 256, p % 256
                    exit
                }
                i += 2 + w * h
            }
        }' <<<"$icon"
}
[ -n "$(icon_pixel 16 10)" ] || fail "the window has no 32 pixel icon"
expect_icon ()
{
    local actual
    actual=$(icon_pixel "$1" "$2")
    colour_within "$actual" "$3" 24 || fail "icon pixel ($1, $2) is $actual, expected about $3 ($4)"
}
expect_icon 16 10 "0,148,216" "the arrow"
expect_icon 16 25 "211,197,95" "the tray"
expect_icon 8 12 "17,17,17" "the dark ground"

close_app_and_expect_exit_code_0
echo "wine start: ok"
