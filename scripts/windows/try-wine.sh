#!/usr/bin/env bash
# The Windows package under Wine, used as a person would: in a fresh Wine prefix on
# a virtual X display the installer runs silently (/S); the installed files (the
# zip's, beside the installer, and the uninstaller), the Start-menu links and the
# uninstall key are checked. Wine's COM10 is mapped to the pseudo-terminal of the
# (Linux) simulated module, the tool is started through its Start-menu link and
# driven with xdotool: splash, main window and its caption, the port in the list,
# "打开", "读取" of the ID (the simulator's ID is 4660), "读取全部", Ctrl+T and the
# trend drawing. The installed command line reads the ID and the temperatures. The
# simulator's RTU-over-TCP and Modbus TCP listeners are read by the command line and
# by the window (the lines kept in its settings).
# Last the uninstaller runs silently: no installed file, link or key may be left,
# and the user's settings stay.
# Beside that (scripts/windows/try-checks.sh): the icon, version and manifest of both
# programs and the installer (wrestool), the links' working folder, the language menu
# and its box of Qt's Chinese button, two exports of the trend (the second lands in
# the first one's folder), a missing COM port, watch --mqtt to a mosquitto here, the
# command line's "错误" in a console of code page 936, the English window by --lang en
# and by the menu's choice, the splash closing after "未发现串口!"; after the
# uninstall, with TQM_TRY_OLDER_SETUP (an installer of version 0.9.0): upgrade,
# downgrade (refused silently) and a second install location.
# Pictures: docs/windows-splash.png, -ports.png, -main.png, -trend.png, -language.png,
# -export.png, -english.png, -noport.png, -network.png.
# First the Windows checks of the port layer (tests/serial/windows) run on two Wine COM
# ports joined by a socat pty pair, when their program and Qt's DLL folder are given.
#   scripts/windows/try-wine.sh <setup.exe> <linux-build-dir> [<tst_windowsports.exe> <qt-bin>]
#   (scripts/windows.sh --try)
set -euo pipefail
# A command that ends the run says so.
trap 'printf "try: FAILED: the run ended at line %s: %s\n" "$LINENO" "$BASH_COMMAND" >&2' ERR
# Wine maps this machine's UARTs (/dev/ttyS*) to COM1, COM2, ...; under Wine 8 an
# open of such a port through QSerialPort does not return (Wine's wait for serial
# events blocks the caller on a UART), and the tool's scan would hang on it. So the
# run has a mount namespace of its own in which each of them is /dev/null, which
# opens as no port: the tool sees only the COM ports this run makes.
if [[ -z ${TQM_TRY_OWN_MOUNTS:-} ]] && compgen -G '/dev/ttyS[0-9]*' >/dev/null; then
    if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
        exec env TQM_TRY_OWN_MOUNTS=1 unshare --mount --propagation private \
            bash "$(readlink -f "$0")" "$@"
    fi
    printf 'try: not root: the UARTs stay visible to Wine, and the port scan may hang\n' >&2
fi
if [[ -n ${TQM_TRY_OWN_MOUNTS:-} ]]; then
    for tty in /dev/ttyS[0-9]*; do
        mount --bind /dev/null "$tty"
    done
fi
cd "$(dirname "$0")/../.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
source "$ROOT/scripts/windows/try-checks.sh"
SETUP=$1
VERSION=$(sed -n 's/^tqm6c250-\(.*\)-windows-x64-setup\.exe$/\1/p' <<<"${SETUP##*/}")
OLDER_SETUP=${TQM_TRY_OLDER_SETUP:-}
ZIP=${SETUP%-setup.exe}.zip
LINUX_BUILD=$2
LAYER_TEST=${3:-}
QT_BIN=${4:-}
DOCS=$ROOT/docs
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
COM=10 # two digits: only the \\.\COM10 form opens it
SIM_ID=4660
CAPTION_START="TQM6C250 调试软件"
PRODUCT="TQM6C250 调试软件"
UNINSTALL_KEY='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\tqm6c250'

say() { printf 'try: %s\n' "$*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}
# A check that failed where the rest of the run can still go on; the run then ends
# with a failure all the same.
PROBLEMS=0
problem() {
    say "FAILED: $*"
    PROBLEMS=$((PROBLEMS + 1))
}
for tool in "$WINE" Xvfb xwininfo xdotool xclip import unzip socat wrestool icotool script strings; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/windows.sh installs it)"
done
[[ -f $SETUP ]] || fail "no installer at $SETUP"
[[ -f $ZIP ]] || fail "no zip beside the installer ($ZIP)"

# The simulator is a Linux program (pseudo-terminals): it comes from a Linux build.
if [[ ! -f $LINUX_BUILD/build.ninja ]]; then
    cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
nice -n 10 cmake --build "$LINUX_BUILD" --target tqm6c250-sim >/dev/null
SIM=$LINUX_BUILD/sim/tqm6c250-sim

start_session
# Wine links the user's Documents and the other shell folders into HOME: a home of
# the run's own, so nothing lands in the real one.
export HOME=$WORK/home
mkdir -p "$HOME"
cleanup() {
    WINEPREFIX=$WORK/prefix "$WINESERVER" -k 2>/dev/null || true
    end_session
}
trap cleanup EXIT
# What the installer must install: the zip's files, without its top folder.
unzip -Z1 "$ZIP" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort >"$WORK/expected.txt"

# Room for the trend window beside the main window, where it places itself.
start_xvfb "$WORK" 1920x1080x24 || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
pids+=("$XVFB_PID")

# A prefix of its own: no settings from an earlier run. No Mono or Gecko (nothing
# here uses .NET or HTML, and they would be downloaded).
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
t0=$(date +%s%N)
"$WINE" wineboot -i >"$WORK/wineboot.log" 2>&1 || fail "wineboot: $(tail -n5 "$WORK/wineboot.log")"
"$WINESERVER" -w
say "Wine prefix made in $((($(date +%s%N) - t0) / 1000000)) ms"

APP=$WINEPREFIX/drive_c/Program\ Files/TQM6C250
MENU=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/TQM6C250
installed_files() { (cd "$APP" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
uninstall_key() { # the key as a .reg text, empty when there is none
    local out=$WORK/key.reg
    rm -f "$out"
    "$WINE" reg export "$UNINSTALL_KEY" "$("$WINE" winepath -w "$out" 2>/dev/null)" >/dev/null 2>&1 || return 0
    iconv -f UTF-16 -t UTF-8 "$out" | tr -d '\r'
}

t0=$(date +%s%N)
"$WINE" "$SETUP" /S >"$WORK/setup.log" 2>&1 || fail "the installer ended with $?: $(tail -n5 "$WORK/setup.log")"
"$WINESERVER" -w
say "installer ${SETUP##*/} /S: done in $((($(date +%s%N) - t0) / 1000000)) ms"
installed_files | grep -vx 'uninstall.exe' >"$WORK/installed.txt" || true
diff -u "$WORK/expected.txt" "$WORK/installed.txt" >&2 ||
    fail "the installed files in C:\\Program Files\\TQM6C250 are not the package's"
[[ -f $APP/uninstall.exe ]] || fail "no uninstall.exe"
say "installed: $(wc -l <"$WORK/installed.txt") files of the package and uninstall.exe in C:\\Program Files\\TQM6C250"
for link in "$PRODUCT.lnk" "TQM6C250 command line.lnk"; do
    [[ -f $MENU/$link ]] || fail "no Start-menu link $link"
done
say "Start menu (all users), TQM6C250: $(cd "$MENU" && ls | tr '\n' ' ')"
key=$(uninstall_key)
[[ -n $key ]] || fail "no uninstall key $UNINSTALL_KEY"
for value in DisplayName DisplayVersion UninstallString QuietUninstallString InstallLocation; do
    line=$(grep "^\"$value\"=" <<<"$key") || fail "the uninstall key has no $value"
    say "  $line"
done
grep -q "^\"DisplayName\"=\"$PRODUCT\"" <<<"$key" || fail "the uninstall key's DisplayName is not \"$PRODUCT\""
grep -q "^\"Publisher\"=\"$COMPANY\"" <<<"$key" || problem "the uninstall key's Publisher is not $COMPANY: $(grep '^"Publisher"' <<<"$key")"
say "  $(grep '^"Publisher"' <<<"$key")"
check_resources "$SETUP" "$VERSION"
check_link_folders
# Wine's own list of installed programs (its "Apps & features") reads the same key;
# its console output has no Chinese, so the entry is found by its key.
listed=$("$WINE" uninstaller --list 2>/dev/null | tr -d '\r' | grep '^tqm6c250|||') ||
    fail "Wine's list of installed programs has no entry tqm6c250"
say "Wine's list of installed programs: $listed (its console shows no Chinese)"

"$SIM" --no-link --verbose >"$WORK/sim.out" 2>"$WORK/sim.err" &
pids+=($!)
sim_device() { grep -o '/dev/pts/[0-9]*' "$WORK/sim.out" | head -n1; }
wait_for 10 sim_device >/dev/null || fail "the simulator printed no device: $(cat "$WORK/sim.err")"
PTY=$(sim_device)
ln -sfn "$PTY" "$WINEPREFIX/dosdevices/com$COM"
say "simulated module on $PTY, Wine's COM$COM"

# The id of a mapped top-level window whose name is exactly $1, or starts with $1
# when $2 is "prefix".
window_id() {
    xwininfo -root -tree 2>/dev/null | awk -v name="$1" -v how="${2:-exact}" '
        { if (match($0, /"[^"]*"/)) { n = substr($0, RSTART + 1, RLENGTH - 2)
              if ((how == "exact" && n == name) || (how == "prefix" && index(n, name) == 1)) print $1 } }' |
        while read -r id; do
            xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && { echo "$id"; break; }
        done
}
geometry() { # WxH+X+Y of window $1
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {printf "%dx%d+%d+%d\n", w, h, x, y}'
}
shoot() { # file window
    import -display "$DISPLAY" -window root -crop "$(geometry "$2")" +repage "$DOCS/$1"
    say "wrote docs/$1 ($(geometry "$2"))"
}

if [[ -n $LAYER_TEST ]]; then
    socat pty,raw,echo=0,link="$WORK/pair-a" pty,raw,echo=0,link="$WORK/pair-b" 2>"$WORK/socat.log" &
    pids+=($!)
    pair_up() { [[ -e $WORK/pair-a && -e $WORK/pair-b ]]; }
    wait_for 5 pair_up || fail "socat made no pty pair: $(cat "$WORK/socat.log")"
    ln -sfn "$(readlink -f "$WORK/pair-a")" "$WINEPREFIX/dosdevices/com11"
    ln -sfn "$(readlink -f "$WORK/pair-b")" "$WINEPREFIX/dosdevices/com12"
    # The DLLs: Qt's (with Qt Test) and the MinGW runtime from the installed package.
    winepath="$("$WINE" winepath -w "$QT_BIN" 2>/dev/null);$("$WINE" winepath -w "$APP" 2>/dev/null)"
    say "tests/serial/windows: ${LAYER_TEST##*/} on COM11 and COM12 (a socat pty pair)"
    # Qt Test's console output does not come through Wine: the log goes to a file.
    if ! TQM_WIN_PORT_A=11 TQM_WIN_PORT_B=12 WINEPATH=$winepath "$WINE" "$LAYER_TEST" \
        -o "$("$WINE" winepath -w "$WORK/layer-test.txt" 2>/dev/null),txt" >/dev/null 2>&1; then
        tr -d '\r' <"$WORK/layer-test.txt" >&2 || true
        fail "${LAYER_TEST##*/} failed"
    fi
    tr -d '\r' <"$WORK/layer-test.txt" | grep -E -A1 '^(Totals|SKIP|XFAIL)' | sed 's/^/  /' >&2
    # Only the simulator's port stays, so it is the last in the tool's list.
    rm -f "$WINEPREFIX/dosdevices/com11" "$WINEPREFIX/dosdevices/com12"
fi

# Started as a user would, through its Start-menu link.
t0=$(date +%s%N)
"$WINE" start /unix "$MENU/$PRODUCT.lnk" >"$WORK/tool.out" 2>"$WORK/tool.err" ||
    fail "the Start-menu link did not start: $(tail -n5 "$WORK/tool.err")"
splash_up() { [[ -n $(window_id "Form1") ]]; }
wait_for 30 splash_up || fail "no splash window within 30 s: $(tail -n5 "$WORK/tool.err")"
say "splash after $((($(date +%s%N) - t0) / 1000000)) ms"
grep "Qt's texts stay English\|translation is missing" "$WORK/tool.err" && problem "the window's catalogues were not all found"
sleep 0.5 # let it paint
shoot windows-splash.png "$(window_id "Form1")"

main_up() { [[ -n $(window_id "$CAPTION_START" prefix) ]]; }
wait_for 30 main_up || fail "no main window within 30 s"
MAIN=$(window_id "$CAPTION_START" prefix)
caption=$(xwininfo -id "$MAIN" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
say "main window after $((($(date +%s%N) - t0) / 1000000)) ms, caption \"$caption\""
splash_gone() { [[ -z $(window_id "Form1") ]]; }
wait_for 10 splash_gone || fail "the splash window stayed"
sleep 0.5

# Control centres in the window's client area, in pixels (the layout's twips / 15).
# Wine gives the X window the client area; the caption is the X window's name.
click() { xdotool mousemove --window "$MAIN" "$1" "$2" click "${3:-1}"; }
field_text() { # x y: the text of a text box, through Wine's clipboard
    printf '' | xclip -selection clipboard
    click "$1" "$2"
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null || true
}

click 56 82 # ComboPort: its list opens
sleep 1
shoot windows-ports.png "$MAIN"
# The keys go to the combo box, not to its popup (Wine): the last entry, COM10.
xdotool key Escape
sleep 0.2
xdotool key End
sleep 0.3
click 136 83 # Combt, the PC's baud rate: typing picks the entry
sleep 0.5
xdotool type 9600
xdotool key Return
click 423 105 # Slaveaddr: the simulator's station address 1
xdotool key ctrl+a
xdotool type 1
click 131 106 # cmdOpenPort "打开"
sleep 1
click 403 433 # Command29 "读取" of the ID panel
id_read() { [[ $(field_text 303 433) == "$SIM_ID" ]]; }
wait_for 5 id_read || fail "the ID field shows '$(field_text 303 433)', not $SIM_ID"
say "\"读取\" of the ID: the field shows $SIM_ID"
click 348 372 # Command45 "读取全部"
sleep 1.5
click 280 64 # a neutral spot, so no field keeps the focus frame
sleep 0.3
shoot windows-main.png "$MAIN"
temps=()
for y in 182 214 246 278 310 342; do # PT_T1 ... PT_T6
    temps+=("$(field_text 315 "$y")")
done
say "\"读取全部\": ${temps[*]}"

# The trend: Ctrl+T on the main window, then the chart must draw: the six channels'
# lines (pixels of a strong colour; the empty chart has none but its frame's) in a
# picture that changes as samples come in.
xdotool windowfocus --sync "$MAIN" key ctrl+t
trend_up() { [[ -n $(window_id "趋势图") ]]; }
wait_for 10 trend_up || fail "Ctrl+T opened no trend window"
TREND=$(window_id "趋势图")
# "导出CSV..." at the right of the trend window's file row, the last row above the
# chart: its x is the button's place left of "导出图片..." and "记录到文件..."; its y is
# found in a picture, since the rows above it change with the layout. Down the column
# at that x, the runs of pixels unlike the window's margin are buttons (short) and the
# chart (tall); the button is the last short run above the chart.
click_trend_export() {
    local w x y
    w=$(xwininfo -id "$TREND" | awk '/Width:/ {print $2}')
    x=$((w - 247))
    import -display "$DISPLAY" -window root -crop "$(geometry "$TREND")" +repage "$WORK/trend-rows.png"
    y=$(convert "$WORK/trend-rows.png" -crop "1x240+$x+0" +repage -colorspace Gray -depth 8 \
        -compress none pgm:- | tail -n +4 | tr -s ' ' '\n' | grep . |
        awk 'BEGIN { start = -1; last = "" }
            { y = NR - 1; if (NR == 1) bg = $1; off = ($1 - bg > 6 || bg - $1 > 6) }
            off && start < 0 { start = y }
            !off && start >= 0 {
                len = y - start
                if (len > 60) exit
                if (len >= 14) last = start + int(len / 2)
                start = -1
            }
            END { print last }')
    [[ -n $y ]] || { problem "no button in the trend window's column x=$x (picture: $WORK/trend-rows.png)"; return 1; }
    say "\"导出CSV...\" of the trend window at $x,$y"
    xdotool mousemove --window "$TREND" "$x" "$y" click 1
}
say "Ctrl+T: the trend window is open ($(geometry "$TREND"))"
trend_shot() { # file: a picture of the trend window; prints its strongly coloured pixels
    import -display "$DISPLAY" -window root -crop "$(geometry "$TREND")" +repage "$1"
    convert "$1" -colorspace HSL -channel G -separate +channel -threshold 50% \
        -format '%[fx:round(mean*w*h)]' info:
}
sleep 3
early=$(trend_shot "$WORK/trend-early.png")
sleep 8
late=$(trend_shot "$WORK/trend-late.png")
changed=$(compare -metric AE "$WORK/trend-early.png" "$WORK/trend-late.png" null: 2>&1 || true)
((late > 300)) || fail "the trend draws no lines: $late coloured pixels"
[[ ${changed%% *} != 0 ]] || fail "the trend did not change in 8 s"
say "the trend draws: $early coloured pixels after 3 s, $late after 11 s; ${changed%% *} pixels changed"
shoot windows-trend.png "$TREND"

ini=$(find "$WINEPREFIX/drive_c/users" -path '*AppData/Roaming/tqm6c250/tqm6c250.ini' | head -n1)
if [[ -n $ini ]]; then
    say "settings: ${ini#"$WINEPREFIX"/drive_c/} ($(tr -d '\r' <"$ini" | tr '\n' ' '))"
else
    problem "the tool wrote no settings file under AppData\\Roaming ($(find "$WINEPREFIX/drive_c/users" -path '*tqm6c250*' | sed "s|$WINEPREFIX/drive_c/||" | tr '\n' ' '))"
    # The uninstaller must leave the user's settings all the same: a file of the
    # user's, where the tool keeps its own, must stay.
    ini=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -path '*/AppData/Roaming' | head -n1)/tqm6c250/tqm6c250.ini
    mkdir -p "${ini%/*}"
    printf '[Config]\r\nComPort=0\r\n' >"$ini"
    say "a settings file of the user's put in its place: ${ini#"$WINEPREFIX"/drive_c/}"
fi
check_export_folders "$TREND" "$ini"
choose_english_in_menu "$MAIN" "$ini"
say "the simulator answered $(grep -c '^tx ' "$WORK/sim.err" || true) of $(grep -c '^rx ' "$WORK/sim.err" || true) requests"

# The command line needs the port to itself: the tool is closed as by its close box.
close_tool
if [[ -f $APP/tqm6c250-cli.exe ]]; then
    cli() { (cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "COM$COM" "$@") 2>&1 | tr -d '\r'; }
    id=$(cli read id)
    [[ $id == "$SIM_ID" ]] || fail "tqm6c250-cli read id gave '$id', not $SIM_ID"
    say "tqm6c250-cli.exe --port COM$COM read id: $id"
    say "tqm6c250-cli.exe --port COM$COM read temp:"
    cli read temp | sed 's/^/  /' >&2
    say "tqm6c250-cli.exe --port COM$COM read temp --hundredths:"
    cli read temp --hundredths | sed 's/^/  /' >&2
    say "tqm6c250-cli.exe ports:"
    cli ports | sed 's/^/  /' >&2
    check_missing_port
    check_certificate "$COM"
    check_mqtt "$COM"
    check_network_lines "$ini"
    # A second module whose channel 3 reads as a broken sensor, on COM13.
    "$SIM" --no-link --broken 3 >"$WORK/sim2.out" 2>"$WORK/sim2.err" &
    pids+=($!)
    sim2_device() { grep -o '/dev/pts/[0-9]*' "$WORK/sim2.out" | head -n1; }
    if wait_for 10 sim2_device >/dev/null; then
        ln -sfn "$(sim2_device)" "$WINEPREFIX/dosdevices/com13"
        check_console_text 13
    else
        problem "the second simulator printed no device"
    fi
else
    say "no tqm6c250-cli.exe in the package"
fi
# The English window: asked for by --lang en, then chosen in the menu above (the
# Start-menu link, no option).
"$WINE" "$APP/tqm6c250.exe" --lang en >"$WORK/tool-en.out" 2>"$WORK/tool-en.err" &
check_english_window "--lang en"
"$WINE" start /unix "$MENU/$PRODUCT.lnk" >/dev/null 2>&1 || true
check_english_window "Language=en from the menu"
check_splash_after_no_port

# The silent uninstaller copies itself away and returns at once: wait for its work.
"$WINE" "$APP/uninstall.exe" /S >"$WORK/uninstall.log" 2>&1 || fail "the uninstaller ended with $?"
nothing_installed() { [[ ! -e $APP && ! -e $MENU ]] && [[ -z $(uninstall_key) ]]; }
wait_for 60 nothing_installed || {
    installed_files | sed 's/^/  left: /' >&2
    ls "$MENU" 2>/dev/null | sed 's/^/  left in the Start menu: /' >&2
    fail "the uninstaller left files, links or its key behind"
}
say "uninstall.exe /S: no installed file, link or key is left"
if [[ -n $ini ]]; then
    [[ -f $ini ]] || fail "the uninstaller removed the user's settings"
    say "the user's settings stay: ${ini#"$WINEPREFIX"/drive_c/}"
fi
if [[ -n $OLDER_SETUP ]]; then
    check_upgrades "$OLDER_SETUP" "$SETUP"
fi
((PROBLEMS == 0)) || fail "$PROBLEMS of the checks above failed"
say "done"
