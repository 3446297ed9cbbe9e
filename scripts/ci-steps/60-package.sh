#!/usr/bin/env bash
# Builds the Debian package with Debian's build flags, checks it with lintian (no error,
# no warning), installs it with apt, checks the menu entry, the icons, the AppStream
# metadata (appstreamcli, no error, no warning) and the command line of the installed
# tool, then starts the installed /usr/bin/tqm6c250 on a virtual X display and
# checks that the splash window appears, then the main window, with nothing on
# standard error. The tool runs in a clean environment with a temporary home and
# config folder, from outside the build tree, with the installed simulator as its
# serial port. The package is removed again afterwards unless it was installed
# before (TQM_KEEP_PACKAGE=1 keeps it).
# Needs: cmake ninja-build dpkg-dev file apt desktop-file-utils xvfb x11-utils lintian
# appstream (socat when the package has no simulator), root or sudo.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
source "$ROOT/scripts/lib/xsession.sh"
BUILD=${TQM_PACKAGE_BUILD_DIR:-$ROOT/build-package}
APP=/usr/bin/tqm6c250
SIM=/usr/bin/tqm6c250-sim
CLI=/usr/bin/tqm6c250-cli
# The command line's certificate writer, a module in the package's private folder.
CERTIFICATE_WRITER=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tqm6c250/tqm6c250-certificate.so
PORT_NUMBER=90
ICON_SIZES=(16 22 24 32 48 64 128 256)
# Both come from the window captions the tool must show.
MAIN_TITLE_PREFIX="TQM6C250 调试软件 "
SPLASH_SIZE=801x712

say() { echo "60-package: $*"; }
fail() {
    echo "60-package: FAILED: $*" >&2
    exit 1
}

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi

# ---- build the package
say "building the package in $BUILD"
# The flags a Debian package is built with, hardening included (stack protector,
# fortified calls, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTQM_BUILD_TESTS=OFF -DTQM_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
rm -f "$BUILD"/tqm6c250_*.deb
(cd "$BUILD" && cpack -G DEB)
shopt -s nullglob
debs=("$BUILD"/tqm6c250_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one tqm6c250_*.deb in $BUILD, found ${#debs[@]}"
DEB=${debs[0]}
say "package: $DEB"

# ---- Debian's own checks of the package; info and pedantic hints are shown, not failed on
command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh)"
say "lintian:"
lintian_rc=0
lintian_out=$(lintian --fail-on error,warning --display-info --pedantic "$DEB" 2>&1) ||
    lintian_rc=$?
{ grep -v '^running with root privileges' <<<"$lintian_out" || true; } | sed 's/^/    /'
((lintian_rc == 0)) || fail "lintian reports errors or warnings (above)"

# ---- what the package holds and needs
depends=$(dpkg-deb -f "$DEB" Depends)
say "Depends: $depends"
IFS=',' read -r -a dep_items <<<"$depends"
has_dep() {
    local want=$1 item
    for item in "${dep_items[@]}"; do
        item=$(sed -E 's/\([^)]*\)//g; s/[[:space:]]+/ /g; s/^ //; s/ $//' <<<"$item")
        [[ $item == "$want" ]] && return 0
    done
    return 1
}
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 qt6-qpa-plugins \
    fonts-arphic-uming qt6-translations-l10n; do
    has_dep "$dep" || fail "Depends lacks '$dep'"
done

contents=$(dpkg-deb -c "$DEB" | awk '{print $NF}' | sed 's|^\./|/|')
METAINFO=/usr/share/metainfo/com.example.tqm6c250.metainfo.xml
expected=("$APP" /usr/share/applications/tqm6c250.desktop
    /usr/share/applications/tqm6c250-trend.desktop "$METAINFO"
    /usr/share/doc/tqm6c250/copyright /usr/share/doc/tqm6c250/changelog.gz)
# A manual page for every page in the tree, each program's among them.
for page in "$ROOT"/packaging/man/*.1; do
    expected+=("/usr/share/man/man1/$(basename "$page").gz")
done
if [[ -e $ROOT/sim/CMakeLists.txt ]]; then
    expected+=("$SIM")
fi
if [[ -e $ROOT/cli/CMakeLists.txt ]]; then
    expected+=("$CLI" "$CERTIFICATE_WRITER")
fi
for px in "${ICON_SIZES[@]}"; do
    expected+=("/usr/share/icons/hicolor/${px}x${px}/apps/tqm6c250.png")
done
for f in "${expected[@]}"; do
    grep -qxF "$f" <<<"$contents" || fail "package lacks $f"
done
if grep -v -E '^/usr(/|$)|^/$' <<<"$contents" | grep -q .; then
    fail "package installs outside /usr: $(grep -v -E '^/usr(/|$)|^/$' <<<"$contents" | head -n3)"
fi

# ---- install
was_installed=no
if dpkg-query -W -f='${Status}' tqm6c250 2>/dev/null | grep -q "install ok installed"; then
    was_installed=yes
fi

SESSION=$(mktemp -d /tmp/tqm6c250-package.XXXXXX)
chmod 755 "$SESSION"
PIDS=()
cleanup() {
    end_processes PIDS
    rm -rf "$SESSION"
    if [[ $was_installed == no && ${TQM_KEEP_PACKAGE:-0} != 1 ]] &&
        dpkg-query -W -f='${Status}' tqm6c250 2>/dev/null | grep -q "install ok installed"; then
        "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tqm6c250 >/dev/null ||
            true
    fi
}
trap cleanup EXIT

# apt reads a local file as user _apt; a copy it can read avoids a warning and a
# failure when the build tree is private.
cp "$DEB" "$SESSION/"
LOCAL_DEB=$SESSION/$(basename "$DEB")
chmod 644 "$LOCAL_DEB"
apt_install() {
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall \
        --no-install-recommends "$LOCAL_DEB"
}
say "installing with apt-get"
if ! apt_install; then
    say "retrying after apt-get update"
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    apt_install || fail "apt-get could not install $DEB"
fi

# ---- the installed files
[[ $(command -v tqm6c250) == "$APP" ]] || fail "tqm6c250 on PATH is '$(command -v tqm6c250)'"
desktop-file-validate /usr/share/applications/tqm6c250.desktop ||
    fail "desktop-file-validate rejects the menu entry"
desktop-file-validate /usr/share/applications/tqm6c250-trend.desktop ||
    fail "desktop-file-validate rejects the entry that opens recorded runs"
command -v appstreamcli >/dev/null || fail "appstreamcli is missing (scripts/deps.sh)"
appstream_out=$(appstreamcli validate --no-net --pedantic "$METAINFO" 2>&1) ||
    fail "appstreamcli rejects $METAINFO: $appstream_out"
say "appstreamcli: $(tail -n1 <<<"$appstream_out")"
if grep -q '^[EW]:' <<<"$appstream_out"; then
    fail "appstreamcli warns about $METAINFO: $appstream_out"
fi
if command -v man >/dev/null; then
    for page in "$ROOT"/packaging/man/*.1; do
        name=$(basename "$page" .1)
        [[ $(man -w "$name" 2>/dev/null) == /usr/share/man/man1/$name.1.gz ]] ||
            fail "man $name does not find the installed page"
    done
fi
# The command line needs no display: the tool answers before it opens any window.
version=$(dpkg-deb -f "$DEB" Version)
[[ $(env -i PATH=/usr/bin:/bin "$APP" --version) == "tqm6c250 $version" ]] ||
    fail "$APP --version does not print 'tqm6c250 $version'"
rc=0
env -i PATH=/usr/bin:/bin "$APP" --no-such-option 2>/dev/null || rc=$?
((rc == 2)) || fail "$APP --no-such-option ended with status $rc, not 2"
for px in "${ICON_SIZES[@]}"; do
    icon=/usr/share/icons/hicolor/${px}x${px}/apps/tqm6c250.png
    file -b "$icon" | grep -q "^PNG image data, $px x $px," ||
        fail "$icon is not a $px x $px PNG: $(file -b "$icon")"
done
for prog in "$APP" "$SIM" "$CLI" "$CERTIFICATE_WRITER"; do
    [[ -e $prog ]] || continue
    if readelf -d "$prog" | grep -E 'RPATH|RUNPATH' | grep -qF "$ROOT"; then
        fail "$prog looks for libraries in the build tree"
    fi
    if ldd "$prog" | grep -q "not found"; then
        fail "$prog misses libraries: $(ldd "$prog" | grep "not found")"
    fi
done

mkdir -p "$SESSION"/{home,config,cache,data,runtime}
chmod 700 "$SESSION/runtime"

# ---- the installed command line: Qt Gui only in its certificate writer, which a
# certificate loads from the private folder (checked against the installed simulator)
if [[ -x $CLI ]]; then
    if ldd "$CLI" | grep -q 'libQt6Gui'; then
        fail "$CLI links Qt Gui, which only its certificate writer needs"
    fi
fi
if [[ -x $CLI && -x $SIM ]]; then
    CLI_ENV=(env -i -C "$SESSION/home" PATH=/usr/bin:/bin HOME="$SESSION/home"
        XDG_CONFIG_HOME="$SESSION/config" XDG_RUNTIME_DIR="$SESSION/runtime" LANG=C.UTF-8)
    "${CLI_ENV[@]}" "$SIM" --no-link --id 4660 >"$SESSION/cert-sim.out" 2>"$SESSION/cert-sim.err" &
    CERT_SIM_PID=$!
    PIDS+=("$CERT_SIM_PID")
    for _ in $(seq 100); do
        [[ -s $SESSION/cert-sim.out ]] && break
        sleep 0.1
    done
    cert_device=$(head -n1 "$SESSION/cert-sim.out" | awk '{print $2}')
    [[ -c $cert_device ]] || fail "the simulator gave no device: $(cat "$SESSION/cert-sim.out" "$SESSION/cert-sim.err")"
    printf '[limits]\nid = 4660\n' >"$SESSION/home/plan.ini"
    "${CLI_ENV[@]}" "$CLI" --port "$cert_device" check plan.ini --certificate cert.pdf \
        >"$SESSION/cert.out" 2>&1 || fail "$CLI check --certificate failed: $(cat "$SESSION/cert.out")"
    [[ $(head -c 5 "$SESSION/home/cert.pdf") == "%PDF-" ]] ||
        fail "$CLI wrote no PDF certificate: $(cat "$SESSION/cert.out")"
    kill "$CERT_SIM_PID"
    wait "$CERT_SIM_PID" 2>/dev/null || true
    say "$CLI: no Qt Gui of its own; a certificate through $CERTIFICATE_WRITER"
fi

# ---- start the installed tool on a virtual display
start_xvfb "$SESSION" 1280x1024x24 || fail "Xvfb did not start: $(cat "$SESSION/xvfb.log")"
PIDS+=("$XVFB_PID")
DISPLAY_NAME=$DISPLAY
say "virtual display $DISPLAY_NAME"

# What a user's desktop session gives the tool, and nothing from this build.
SESSION_ENV=(env -i -C "$SESSION/home"
    PATH=/usr/local/bin:/usr/bin:/bin
    HOME="$SESSION/home"
    XDG_CONFIG_HOME="$SESSION/config"
    XDG_CACHE_HOME="$SESSION/cache"
    XDG_DATA_HOME="$SESSION/data"
    XDG_RUNTIME_DIR="$SESSION/runtime"
    DISPLAY="$DISPLAY_NAME"
    LANG=C.UTF-8)

# A serial port for the tool to find, so that it shows its main window rather
# than the "no port" message: the installed simulator, or a bare virtual port.
PORT_LINK=$SESSION/config/tqm6c250/ports/com$PORT_NUMBER
if [[ -x $SIM ]]; then
    "${SESSION_ENV[@]}" "$SIM" --com "$PORT_NUMBER" >"$SESSION/port.out" 2>&1 &
else
    command -v socat >/dev/null || fail "neither $SIM nor socat to make a serial port"
    mkdir -p "$(dirname "$PORT_LINK")"
    socat "pty,raw,echo=0,link=$PORT_LINK" "pty,raw,echo=0" >"$SESSION/port.out" 2>&1 &
fi
PIDS+=($!)
PORT_PID=$!
for _ in $(seq 100); do
    [[ -L $PORT_LINK ]] && break
    kill -0 "$PORT_PID" 2>/dev/null || break
    sleep 0.1
done
[[ -L $PORT_LINK ]] || fail "no virtual port at $PORT_LINK: $(cat "$SESSION/port.out")"
say "serial port COM$PORT_NUMBER -> $(readlink "$PORT_LINK")"

"${SESSION_ENV[@]}" "$APP" >"$SESSION/app.out" 2>"$SESSION/app.err" &
APP_PID=$!
PIDS+=("$APP_PID")
START_NS=$(date +%s%N)
elapsed_ms() { echo $((($(date +%s%N) - START_NS) / 1000000)); }

tree() { DISPLAY=$DISPLAY_NAME xwininfo -root -tree 2>/dev/null || true; }
# Window ids of the tool's windows, by size or by caption, from xwininfo's tree lines:
#   0x1e00007 "caption": ("tqm6c250" "tqm6c250")  801x712+239+156  +239+156
ids_with_size() { tree | grep -E "^ +0x[0-9a-f]+ .* $1\+" | awk '{print $1}'; }
ids_with_title_prefix() { tree | grep -F " \"$1" | awk '{print $1}'; }
viewable() {
    local id
    for id in "$@"; do
        DISPLAY=$DISPLAY_NAME xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" &&
            return 0
    done
    return 1
}
report_and_fail() {
    {
        echo "--- windows"
        tree
        echo "--- tool stdout"
        cat "$SESSION/app.out"
        echo "--- tool stderr"
        cat "$SESSION/app.err"
        echo "--- port"
        cat "$SESSION/port.out"
    } >&2
    fail "$*"
}
# Waits until the condition holds; fails when the tool ends or the time is up.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        kill -0 "$APP_PID" 2>/dev/null || report_and_fail "the tool ended while waiting for $what"
        ((SECONDS < deadline)) || report_and_fail "no $what after $seconds s"
        sleep 0.1
    done
}
splash_shown() { viewable $(ids_with_size "$SPLASH_SIZE"); }
main_shown() { viewable $(ids_with_title_prefix "$MAIN_TITLE_PREFIX"); }
splash_gone() { ! splash_shown; }
# The tool's "no serial port" message box would hold up the main window.
main_shown_unless_no_port() {
    if viewable $(ids_with_title_prefix '警告"'); then
        report_and_fail "the tool found no serial port, not even COM$PORT_NUMBER"
    fi
    main_shown
}

wait_for "splash window ($SPLASH_SIZE)" 30 splash_shown
say "splash window shown after $(elapsed_ms) ms"
main_shown && report_and_fail "the main window was already there with the splash"
wait_for "main window (\"$MAIN_TITLE_PREFIX...\")" 30 main_shown_unless_no_port
say "main window shown after $(elapsed_ms) ms: $(tree | grep -F " \"$MAIN_TITLE_PREFIX" |
    head -n1 | sed -E 's/^ +0x[0-9a-f]+ "([^"]*)".*/\1/')"
wait_for "end of the splash window" 10 splash_gone
say "splash window gone after $(elapsed_ms) ms"
main_shown || report_and_fail "the main window went away with the splash"
kill -0 "$APP_PID" 2>/dev/null || report_and_fail "the tool ended"
if [[ -s $SESSION/app.err ]]; then
    report_and_fail "the tool wrote to standard error"
fi

kill "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
say "installed tool starts from $APP with its splash and main window; package OK"
