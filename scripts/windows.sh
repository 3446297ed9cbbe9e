#!/usr/bin/env bash
# The Windows package, cross-built on Debian, and a run of it under Wine.
#
#   scripts/windows.sh          installs what it needs, builds Qt 6.8.2 for Windows
#                               from Debian's source packages (once, into the cache),
#                               cross-builds the programs and assembles
#                               build-win/tqm6c250-<version>-windows-x64.zip and the
#                               installer build-win/tqm6c250-<version>-windows-x64-setup.exe
#   scripts/windows.sh --try    the same, then installs and runs the Windows tool under
#                               Wine on a virtual X display against the simulated
#                               module, with pictures in docs/windows-*.png
#
# The cache is ${XDG_CACHE_HOME:-$HOME/.cache}/tqm6c250-windows (TQM_WINDOWS_CACHE
# overrides it; it must be an absolute path): Debian's sources, fetched through an
# apt configuration of its own (the machine's apt sources are left alone), the host
# tools of Qt and the Windows Qt. Later runs reuse it. JOBS sets the build's parallel
# jobs (default: the number of cores, at most 6). Not part of CI: a first run takes
# about half an hour.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TRY=0
for arg in "$@"; do
    case $arg in
    --try) TRY=1 ;;
    -h | --help)
        sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "windows: unknown argument '$arg' (see --help)" >&2
        exit 2
        ;;
    esac
done

CACHE=${TQM_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tqm6c250-windows}
if [[ $CACHE != /* ]]; then
    echo "windows: the cache folder must be an absolute path, not '$CACHE'" >&2
    exit 2
fi
JOBS=${JOBS:-$(nproc)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || { echo "windows: JOBS must be a number" >&2; exit 2; }
((JOBS > 6)) && JOBS=6

TRIPLET=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/scripts/windows/mingw-w64-x86_64.cmake
QT_VERSION=6.8.2
QT_PREFIX=$CACHE/qt-$QT_VERSION
QT_HOST=$CACHE/qt-host-$QT_VERSION
BUILD=$ROOT/build-win
LINUX_BUILD=$ROOT/build-win-linux
FIGURES=$CACHE/last-run.txt

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
    SUDO="sudo"
fi

log() { printf 'windows: %s\n' "$*" >&2; }
now() { date +%s; }
RUN_START=$(now)
declare -a TIMINGS=()
timing() { TIMINGS+=("$1: $2 s"); }

# --- packages -----------------------------------------------------------------------

PACKAGES=(
    g++-mingw-w64-x86-64 mingw-w64 binutils-mingw-w64-x86-64
    wine64 xvfb xauth xdotool x11-utils xclip imagemagick fonts-wqy-microhei
    cmake ninja-build dpkg-dev zip unzip nsis socat
    icoutils perl # wrestool and icotool for the resources; OpenSSL's configure
)
if [[ -d $ROOT/cli ]]; then
    PACKAGES+=(autoconf automake libtool) # libmodbus's source has no configure script
fi

install_packages() {
    # The Linux build (for the simulator under --try) needs what the project needs.
    bash "$ROOT/scripts/deps.sh"
    local missing=() p
    for p in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    log "installing: ${missing[*]}"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# --- Debian's sources, through an apt configuration of our own ---------------------

APT_DIR=$CACHE/apt
SRC_DIR=$CACHE/src
# Qt's long-term release (QT_VERSION) as Debian's newer stable release serves it:
# qtbase for the host tools and for Windows, Serial Port and Charts for Windows.
QT_SUITE=trixie

private_apt() {
    local opts=(
        -o "Dir::Etc::sourcelist=$APT_DIR/sources.list"
        -o "Dir::Etc::sourceparts=$APT_DIR/sources.list.d"
        -o "Dir::State=$APT_DIR/state"
        -o "Dir::State::status=/var/lib/dpkg/status"
        -o "Dir::Cache=$APT_DIR/cache"
    )
    # As root apt hands downloads to its own user, who cannot enter a private cache.
    [[ $(id -u) -eq 0 ]] && opts+=(-o "APT::Sandbox::User=root")
    "$1" "${opts[@]}" "${@:2}"
}

setup_private_apt() {
    mkdir -p "$APT_DIR/state/lists/partial" "$APT_DIR/cache/archives/partial" \
        "$APT_DIR/sources.list.d" "$SRC_DIR"
    local codename keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || { log "cannot tell the Debian release from /etc/os-release"; exit 1; }
    [[ -f $keyring ]] || { log "$keyring is missing (package debian-archive-keyring)"; exit 1; }
    # This release's sources (libmodbus, as installed) and those of Qt's release.
    local suite list=""
    for suite in "$codename" "$QT_SUITE"; do
        list+="deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $suite-security main
"
    done
    local changed=0
    [[ -f $APT_DIR/sources.list && $(cat "$APT_DIR/sources.list") == "${list%$'\n'}" ]] || changed=1
    printf '%s' "$list" >"$APT_DIR/sources.list.new"
    mv "$APT_DIR/sources.list.new" "$APT_DIR/sources.list"
    # The index is fetched again when it is a day old, so security updates are seen,
    # and when the list changed.
    if ((changed)) || [[ -z $(find "$APT_DIR/state/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null) ]]; then
        log "fetching the source index (private apt configuration in $APT_DIR)"
        private_apt apt-get update -qq
    fi
}

# The source package and version that an installed binary package was built from.
source_of() {
    dpkg-query -W -f='${source:Package} ${source:Version}' "$1"
}

# The newest Debian version of source package $1 for upstream QT_VERSION (followed
# by "+dfsg" or the Debian revision).
qt_source_version() {
    newest_source_version "$1" "$QT_VERSION" '[+-]'
}

# Fetches and unpacks source package $1 at version $2; prints the folder. apt checks
# every file against the signed archive index before dpkg-source unpacks it.
fetch_source() {
    local pkg=$1 version=$2 upstream dir
    upstream=${version#*:}
    upstream=${upstream%-*}
    dir=$SRC_DIR/$pkg-$upstream-${version##*-}
    if [[ ! -f $dir/.unpacked ]]; then
        log "fetching the source of $pkg $version"
        if ! (cd "$SRC_DIR" && private_apt apt-get source --download-only -qq "$pkg=$version") \
            >"$SRC_DIR/$pkg.fetch.log" 2>&1; then
            log "apt: $(grep -m1 'Failed to fetch\|^E:' "$SRC_DIR/$pkg.fetch.log")"
            return 1
        fi
        rm -rf "$dir"
        # The .dsc signature needs debian-keyring to be checked; the files' hashes are
        # checked against the signed index by apt already, and by dpkg-source again.
        dpkg-source -x "$SRC_DIR/${pkg}_${version#*:}.dsc" "$dir" >"$SRC_DIR/$pkg.unpack.log" 2>&1 || {
            cat "$SRC_DIR/$pkg.unpack.log" >&2
            return 1
        }
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

# --- Qt for Windows -----------------------------------------------------------------

QT_COMMON=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
)
# The host tools (moc, rcc, uic, syncqt, ...) come from the same qtbase source, so
# their version is the Windows Qt's: Core and the tools, nothing else.
QTHOST_OPTIONS=(
    -DFEATURE_gui=OFF -DFEATURE_testlib=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_libudev=OFF
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_doubleconversion=OFF
)
# For Windows only Core, Gui and Widgets with the Windows platform plugin are needed,
# and Network's TCP sockets for the lines behind Ethernet (no TLS, HTTP or network
# information: nothing uses them), and Test for tests/serial/windows, which runs
# under Wine and is not shipped.
# Third-party code comes from Qt's own copies, so the package needs no other DLLs.
# Removed by Debian (non-free): wintab, which only tablet input needs.
QTBASE_OPTIONS=(
    -DBUILD_SHARED_LIBS=ON
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_network=ON -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF -DFEATURE_openssl=OFF
    -DFEATURE_http=OFF -DFEATURE_networklistmanager=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
    # Two hardening options that Qt 6.8 turns on do not work with Debian 12's
    # MinGW-w64: GCC 12 stops with an internal compiler error (in
    # i386_pe_seh_unwind_emit) on -fstack-clash-protection, and the stack
    # protector's __stack_chk_fail and __stack_chk_guard are only in GCC's libssp
    # there (MinGW-w64 11 moved them into its C runtime), which Qt does not link.
    -DFEATURE_stack_clash_protection=OFF -DFEATURE_stack_protector=OFF
    # Qt 6.8's UI Automation code (accessibility: screen readers) takes its
    # declarations from MinGW-w64's uiautomation.h, which in Debian 12's MinGW-w64 10
    # does not compile as C++ (a parameter named "new") and lacks the interfaces Qt
    # 6.8 uses (ISelectionProvider, ...); MinGW-w64 11 has them.
    -DFEATURE_accessibility=OFF
)

# The modules of one Qt are built in order, each on the ones before: a stamp holds
# the hash of the module's source, options, toolchain and of the modules before it,
# so a change anywhere rebuilds what follows.
QT_CHAIN=""

# Builds one Qt module from source folder $3 into prefix $2 unless the same build is
# there already. $1: a name for logs and stamps; the rest: options for cmake.
build_qt_module() {
    local name=$1 prefix=$2 src=$3
    shift 3
    local stamp hash options
    # The cache's and the checkout's paths are left out: another clone (or worktree)
    # with the same sources and options finds the same build.
    options=("${@//"$CACHE"/}")
    options=("${options[@]//"$ROOT"/}")
    hash=$(printf '%s\n' "$QT_CHAIN" "${src##*/}" "${options[@]}" "$(cat "$TOOLCHAIN")" |
        sha256sum | cut -c1-16)
    QT_CHAIN=$hash
    stamp=$prefix/.built-$name-$hash
    if [[ -f $stamp ]]; then
        log "Qt $name: in the cache"
        return 0
    fi
    local dir=$CACHE/build/$name start
    start=$(now)
    log "building Qt $name (log: $dir.log)"
    rm -rf "$dir"
    mkdir -p "$CACHE/build"
    {
        nice -n 10 cmake -S "$src" -B "$dir" "${QT_COMMON[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
            nice -n 10 cmake --build "$dir" --parallel "$JOBS" &&
            cmake --install "$dir"
    } >"$dir.log" 2>&1 || {
        tail -n 30 "$dir.log" >&2
        log "Qt $name failed to build; the whole log is $dir.log"
        return 1
    }
    rm -f "$prefix"/.built-"$name"-*
    touch "$stamp"
    # The build folder is only needed again for the next change: a Qt build's
    # objects are most of the cache's size.
    rm -rf "$dir"
    timing "Qt $name built" $(($(now) - start))
}

qt_source() { # $1: source package; prints its unpacked folder
    local version
    version=$(qt_source_version "$1") || exit 1
    fetch_source "$1" "$version" || { log "cannot fetch the source of $1 $version"; exit 1; }
}

build_qt() {
    local qtserialport qtcharts
    QTBASE_SRC=$(qt_source qt6-base)
    qtserialport=$(qt_source qt6-serialport)
    qtcharts=$(qt_source qt6-charts)
    QT_SOURCE_DIRS=("$QTBASE_SRC" "$qtserialport" "$qtcharts")

    build_qt_module qtbase-host "$QT_HOST" "$QTBASE_SRC" "${QTHOST_OPTIONS[@]}"
    local windows_qt=(
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DQT_HOST_PATH="$QT_HOST"
        -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST/lib/cmake"
    )
    build_qt_module qtbase "$QT_PREFIX" "$QTBASE_SRC" "${windows_qt[@]}" "${QTBASE_OPTIONS[@]}"
    # Qt's own toolchain file for its further modules: the MinGW toolchain and the
    # host tools as qtbase was configured with them.
    local module_qt=(-DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake")
    build_qt_module qtserialport "$QT_PREFIX" "$qtserialport" "${module_qt[@]}"
    build_qt_module qtcharts "$QT_PREFIX" "$qtcharts" "${module_qt[@]}"
}

# --- libmodbus for Windows (the command line) ----------------------------------------

MODBUS_PREFIX=$CACHE/libmodbus
build_libmodbus() {
    [[ -d $ROOT/cli ]] || return 0
    local src pkg version stamp start
    read -r pkg version <<<"$(source_of libmodbus-dev)"
    stamp=$MODBUS_PREFIX/.built-$version
    [[ -f $stamp ]] && { log "libmodbus $version for Windows: in the cache"; return 0; }
    src=$(fetch_source "$pkg" "$version") || { log "cannot fetch the source of $pkg $version"; exit 1; }
    start=$(now)
    log "building libmodbus $version for Windows (log: $CACHE/build/libmodbus.log)"
    mkdir -p "$CACHE/build"
    rm -rf "$CACHE/build/libmodbus" "$MODBUS_PREFIX"
    cp -a "$src" "$CACHE/build/libmodbus"
    (
        cd "$CACHE/build/libmodbus"
        autoreconf -fi
        ./configure --host=$TRIPLET --prefix="$MODBUS_PREFIX" --disable-static --enable-shared \
            --without-documentation --disable-tests
        nice -n 10 make -j"$JOBS"
        make install
    ) >"$CACHE/build/libmodbus.log" 2>&1 || {
        tail -n 30 "$CACHE/build/libmodbus.log" >&2
        log "libmodbus failed to build"
        exit 1
    }
    cp "$src/COPYING.LESSER" "$MODBUS_PREFIX/COPYING.LESSER"
    touch "$stamp"
    timing "libmodbus built" $(($(now) - start))
}

# --- libmosquitto and its TLS, OpenSSL, for Windows (watch --mqtt) --------------------

OPENSSL_PREFIX=$CACHE/openssl
MOSQUITTO_PREFIX=$CACHE/mosquitto

# The newest version of source package $1 in the index whose upstream version starts
# with $2 (Debian 12's series of a library, with its security updates), and then with
# a character of the pattern $3 when one is given.
newest_source_version() {
    local best="" version
    while read -r version; do
        # $3 unquoted: a pattern
        [[ ${version#*:} == "$2"${3:-}* ]] || continue
        if [[ -z $best ]] || dpkg --compare-versions "$version" gt "$best"; then
            best=$version
        fi
    done < <(private_apt apt-cache showsrc "$1" 2>/dev/null | sed -n "/^Package: $1\$/,/^\$/s/^Version: //p")
    [[ -n $best ]] || { log "no source of $1 $2* in the index"; return 1; }
    echo "$best"
}

# OpenSSL of this machine's series (3.0 on Debian 12), at its newest Debian update:
# shared, without engines, loadable modules or the legacy provider, which
# libmosquitto does not use. Its configuration folder is OpenSSL's usual one on
# Windows, writable only by administrators.
build_openssl() {
    local version series src stamp start
    series=$(dpkg-query -W -f='${source:Version}' libssl-dev) || { log "libssl-dev is not installed"; exit 1; }
    series=$(cut -d. -f1-2 <<<"${series#*:}").
    version=$(newest_source_version openssl "$series") || exit 1
    stamp=$OPENSSL_PREFIX/.built-$version
    [[ -f $stamp ]] && { log "OpenSSL $version for Windows: in the cache"; return 0; }
    src=$(fetch_source openssl "$version") || { log "cannot fetch the source of openssl $version"; exit 1; }
    start=$(now)
    log "building OpenSSL $version for Windows (log: $CACHE/build/openssl.log)"
    mkdir -p "$CACHE/build"
    rm -rf "$CACHE/build/openssl" "$OPENSSL_PREFIX"
    cp -a "$src" "$CACHE/build/openssl"
    (
        cd "$CACHE/build/openssl"
        CC=gcc-posix ./Configure mingw64 --cross-compile-prefix=$TRIPLET- \
            --prefix="$OPENSSL_PREFIX" --libdir=lib --openssldir="C:/Program Files/Common Files/SSL" \
            shared no-tests no-engine no-module no-legacy
        nice -n 10 make -j"$JOBS" build_libs
        make install_dev install_runtime_libs
    ) >"$CACHE/build/openssl.log" 2>&1 || {
        tail -n 30 "$CACHE/build/openssl.log" >&2
        log "OpenSSL failed to build"
        exit 1
    }
    cp "$src/LICENSE.txt" "$OPENSSL_PREFIX/LICENSE.txt"
    rm -rf "$CACHE/build/openssl"
    touch "$stamp"
    timing "OpenSSL built" $(($(now) - start))
}

# libmosquitto (the client library only) at the version the Linux build links, on
# that OpenSSL and MinGW's winpthreads.
build_mosquitto() {
    [[ -d $ROOT/cli/mqtt ]] || return 0
    build_openssl
    local pkg version src stamp start dir=$CACHE/build/mosquitto openssl
    read -r pkg version <<<"$(source_of libmosquitto-dev)"
    openssl=$(cd "$OPENSSL_PREFIX" && ls .built-*)
    stamp=$MOSQUITTO_PREFIX/.built-$version-on-${openssl#.built-}
    [[ -f $stamp ]] && { log "libmosquitto $version for Windows: in the cache"; return 0; }
    src=$(fetch_source "$pkg" "$version") || { log "cannot fetch the source of $pkg $version"; exit 1; }
    start=$(now)
    log "building libmosquitto $version for Windows (log: $dir.log)"
    rm -rf "$dir" "$MOSQUITTO_PREFIX"
    cp -a "$src" "$dir"
    # Its build names the pthreads-win32 of a Visual Studio machine (C:\pthreads);
    # MinGW's posix toolchain has winpthreads as -lpthread. GNU ld for Windows takes
    # no ELF version script.
    sed -i -e 's|set (PTHREAD_LIBRARIES C:\\\\pthreads.*)|set (PTHREAD_LIBRARIES pthread)|' \
        -e 's|set (PTHREAD_INCLUDE_DIR C:\\\\pthreads.*)|set (PTHREAD_INCLUDE_DIR "")|' "$dir/CMakeLists.txt"
    sed -i -e 's|LINK_FLAGS "-Wl,--version-script=[^"]*"||' "$dir/lib/CMakeLists.txt"
    grep -q 'C:\\\\pthreads' "$dir/CMakeLists.txt" && { log "libmosquitto: its pthreads lines changed"; exit 1; }
    {
        nice -n 10 cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$MOSQUITTO_PREFIX" \
            -DCMAKE_PREFIX_PATH="$OPENSSL_PREFIX" -DCMAKE_FIND_ROOT_PATH="$OPENSSL_PREFIX" \
            -DOPENSSL_ROOT_DIR="$OPENSSL_PREFIX" \
            -DWITH_TLS=ON -DWITH_THREADING=ON -DWITH_BROKER=OFF -DWITH_APPS=OFF \
            -DWITH_CLIENTS=OFF -DWITH_PLUGINS=OFF -DWITH_LIB_CPP=OFF -DWITH_CJSON=OFF \
            -DDOCUMENTATION=OFF -DWITH_STATIC_LIBRARIES=OFF &&
            nice -n 10 cmake --build "$dir/build" --parallel "$JOBS" &&
            cmake --install "$dir/build" &&
            # Its install names no place for the import library, which the link needs.
            cp "$dir/build/lib/libmosquitto.dll.a" "$MOSQUITTO_PREFIX/lib/"
    } >"$dir.log" 2>&1 || {
        tail -n 30 "$dir.log" >&2
        log "libmosquitto failed to build"
        exit 1
    }
    for licence in LICENSE.txt epl-v20 edl-v10; do
        [[ -f $src/$licence ]] && cp "$src/$licence" "$MOSQUITTO_PREFIX/"
    done
    rm -rf "$dir"
    touch "$stamp"
    timing "libmosquitto built" $(($(now) - start))
}

# --- what the build machine makes for the Windows package ---------------------------

HOST_LRELEASE=/usr/lib/qt6/bin/lrelease
QT_TRANSLATIONS=$CACHE/qt-translations-$QT_VERSION

# Qt's own texts in Chinese (its buttons, dialogs and the fields' menus): qtbase_zh_CN
# from Debian's qt6-translations of the Windows Qt's version, made by this machine's
# lrelease (the Windows Qt has no Linguist tools; a .qm does not depend on the Qt
# that made it). The window loads it from translations\ beside the program, Qt's
# place for a deployed program's catalogues. English needs none: Qt's texts are
# English.
build_qt_translations() {
    local version src stamp
    [[ -x $HOST_LRELEASE ]] || { log "$HOST_LRELEASE is missing (Debian: qt6-l10n-tools)"; exit 1; }
    version=$(qt_source_version qt6-translations) || exit 1
    stamp=$QT_TRANSLATIONS/.built-$version
    [[ -f $stamp ]] && return 0
    src=$(fetch_source qt6-translations "$version") || { log "cannot fetch the source of qt6-translations $version"; exit 1; }
    rm -rf "$QT_TRANSLATIONS"
    mkdir -p "$QT_TRANSLATIONS"
    "$HOST_LRELEASE" -silent "$src/translations/qtbase_zh_CN.ts" -qm "$QT_TRANSLATIONS/qtbase_zh_CN.qm" ||
        { log "lrelease failed on qtbase_zh_CN.ts"; exit 1; }
    cp "$src/debian/copyright" "$QT_TRANSLATIONS/qttranslations-copyright.txt"
    touch "$stamp"
}

# The package's own icon (ui/AppIcon, the one the Linux menus show) rendered by the
# build machine in the sizes Windows uses (16 to 256 pixels: lists, the taskbar,
# Explorer's views at each scale) and joined into one .ico for both programs and the
# installer.
ICON_SIZES=(16 20 24 32 40 48 64 96 128 256)
ICON=$LINUX_BUILD/windows-icon/tqm6c250.ico
build_icon() {
    local dir=$LINUX_BUILD/windows-icon px
    local -a pngs=()
    configure_linux_build
    nice -n 10 cmake --build "$LINUX_BUILD" --target tqm6c250-icongen --parallel "$JOBS" >"$LINUX_BUILD.log" 2>&1 ||
        { tail -n 20 "$LINUX_BUILD.log" >&2; log "the icon renderer did not build"; exit 1; }
    rm -rf "$dir"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$dir/runtime \
        "$LINUX_BUILD/packaging/tqm6c250-icongen" "$dir" "${ICON_SIZES[@]}" ||
        { log "the icon renderer failed"; exit 1; }
    for px in "${ICON_SIZES[@]}"; do
        pngs+=("$dir/${px}x$px/apps/tqm6c250.png")
    done
    # The 256-pixel picture stays PNG inside the .ico, the smaller ones are bitmaps,
    # as Windows expects them.
    convert "${pngs[@]}" "$ICON" || { log "convert made no .ico"; exit 1; }
}

# The Linux build beside the Windows one: the icon renderer, and the simulator for
# --try.
configure_linux_build() {
    [[ -f $LINUX_BUILD/build.ninja ]] && return 0
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQM_BUILD_TESTS=OFF \
        "${launcher[@]}" >"$LINUX_BUILD.log" 2>&1 || { cat "$LINUX_BUILD.log" >&2; exit 1; }
}

# --- the programs -------------------------------------------------------------------

build_programs() {
    local start prefixes=$QT_PREFIX pc_dirs=$MODBUS_PREFIX/lib/pkgconfig
    start=$(now)
    [[ -d $MODBUS_PREFIX ]] && prefixes+=";$MODBUS_PREFIX"
    if [[ -d $MOSQUITTO_PREFIX ]]; then
        prefixes+=";$MOSQUITTO_PREFIX"
        pc_dirs+=":$MOSQUITTO_PREFIX/lib/pkgconfig"
    fi
    # The command line checks MQTT's TLS files with OpenSSL: without it, no watch --mqtt.
    [[ -d $OPENSSL_PREFIX ]] && prefixes+=";$OPENSSL_PREFIX"
    log "cross-building the programs in ${BUILD#"$ROOT"/}"
    # A build folder configured against another Qt keeps that Qt's paths in its cache.
    if [[ -f $BUILD/CMakeCache.txt ]] && ! grep -q "^Qt6_DIR:PATH=$QT_PREFIX/" "$BUILD/CMakeCache.txt"; then
        rm -f "$BUILD/CMakeCache.txt"
    fi
    # pkg-config looks only at the Windows libmodbus and libmosquitto, never at the
    # host's .pc files.
    PKG_CONFIG_LIBDIR=$pc_dirs \
        nice -n 10 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_PREFIX_PATH="$prefixes" -DCMAKE_FIND_ROOT_PATH="$prefixes" \
        -DQT_HOST_PATH="$QT_HOST" -DQT_HOST_PATH_CMAKE_DIR="$QT_HOST/lib/cmake" \
        -DTQM_WINDOWS_ICON="$ICON" -DTQM_HOST_LRELEASE="$HOST_LRELEASE" \
        -DTQM_BUILD_TESTS=ON >"$BUILD.log" 2>&1 || { cat "$BUILD.log" >&2; exit 1; }
    nice -n 10 cmake --build "$BUILD" --parallel "$JOBS"
    timing "programs cross-built" $(($(now) - start))
}

# --- the zip --------------------------------------------------------------------------

# Folders where the DLLs that the programs need are found; a DLL found in none of
# them is one that Windows has itself (KERNEL32, USER32, ...).
dll_folders() {
    echo "$QT_PREFIX/bin"
    echo "$MODBUS_PREFIX/bin"
    echo "$MOSQUITTO_PREFIX/bin"
    echo "$OPENSSL_PREFIX/bin"
    dirname "$($TRIPLET-g++-posix -print-libgcc-file-name)"
    echo "/usr/$TRIPLET/lib"
}

dll_imports() {
    $TRIPLET-objdump -p "$1" | awk '/DLL Name:/ {print $3}'
}

find_dll() {
    local folder
    while read -r folder; do
        if [[ -f $folder/$1 ]]; then
            echo "$folder/$1"
            return 0
        fi
    done < <(dll_folders)
    return 1
}

# Copies into $1 the DLLs that the files $2... need, and the DLLs those need.
bundle_dlls() {
    local dest=$1
    shift
    local -a todo=("$@")
    local -A seen=()
    local file dll path
    while ((${#todo[@]})); do
        file=${todo[0]}
        todo=("${todo[@]:1}")
        while read -r dll; do
            [[ -n ${seen[${dll,,}]:-} ]] && continue
            seen[${dll,,}]=1
            if path=$(find_dll "$dll"); then
                cp "$path" "$dest/"
                todo+=("$dest/$dll")
            else
                SYSTEM_DLLS+=("$dll")
            fi
        done < <(dll_imports "$file")
    done
}

package() {
    local version name stage start program
    start=$(now)
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
    name=tqm6c250-$version-windows-x64
    stage=$BUILD/package/$name
    ZIP=$BUILD/$name.zip
    rm -rf "$BUILD/package" "$ZIP"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/licences" "$stage/translations"

    PROGRAMS=("$BUILD/app/tqm6c250.exe")
    if [[ -f $BUILD/cli/tqm6c250-cli.exe ]]; then
        PROGRAMS+=("$BUILD/cli/tqm6c250-cli.exe")
        # The command line's certificate writer (PDF, Qt Gui), which it loads from
        # beside itself only when it writes a certificate.
        [[ -f $BUILD/cli/tqm6c250-certificate.dll ]] ||
            { log "tqm6c250-cli.exe was built without tqm6c250-certificate.dll"; exit 1; }
        PROGRAMS+=("$BUILD/cli/tqm6c250-certificate.dll")
    fi
    cp "${PROGRAMS[@]}" "$stage/"
    cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$stage/platforms/"
    # The native look of buttons and lists (qmodernwindowsstyle in Qt 6.8); without
    # it Qt falls back to its own style.
    cp "$QT_PREFIX"/plugins/styles/*.dll "$stage/styles/"
    cp "$QT_TRANSLATIONS/qtbase_zh_CN.qm" "$stage/translations/"
    SYSTEM_DLLS=()
    local -a staged=()
    for program in "${PROGRAMS[@]}"; do
        staged+=("$stage/$(basename "$program")")
    done
    bundle_dlls "$stage" "${staged[@]}" "$stage"/platforms/*.dll "$stage"/styles/*.dll
    $TRIPLET-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

    licences "$stage/licences"
    readme >"$stage/README.txt"
    (cd "$BUILD/package" && find "$name" -type f | LC_ALL=C sort >"$BUILD/package/contents.txt" &&
        TZ=UTC zip -q -X -9 -r "$ZIP" "$name")
    timing "zip assembled" $(($(now) - start))
    STAGE=$stage
    installer "$version" "$stage"
}

# Writes the installer's lists of the staged files in $2 into folder $1: what to
# install (install-files.nsh), what the uninstaller removes (uninstall-files.nsh:
# those files, then their folders, deepest first, each only if empty), and the size.
installer_lists() {
    local lists=$1 stage=$2 dir file kib i
    local -a dirs
    if [[ $stage == *[\$\"\`]* ]]; then
        log "the staging folder $stage has a character NSIS would read as its own"
        exit 1
    fi
    mapfile -t dirs < <(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort)
    {
        echo 'SetOutPath "$INSTDIR"'
        (cd "$stage" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort) |
            while read -r file; do echo "File \"$stage/$file\""; done
        for dir in "${dirs[@]}"; do
            echo "SetOutPath \"\$INSTDIR\\${dir//\//\\}\""
            (cd "$stage/$dir" && find . -maxdepth 1 -type f | sed 's|^\./||' | LC_ALL=C sort) |
                while read -r file; do echo "File \"$stage/$dir/$file\""; done
        done
        echo 'SetOutPath "$INSTDIR"'
    } >"$lists/install-files.nsh"
    {
        (cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) |
            while read -r file; do echo "Delete \"\$INSTDIR\\${file//\//\\}\""; done
        for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
            dir=${dirs[i]}
            echo "RMDir \"\$INSTDIR\\${dir//\//\\}\""
        done
    } >"$lists/uninstall-files.nsh"
    kib=$(du -sk --apparent-size "$stage" | cut -f1)
    echo "WriteRegDWORD HKLM \"\${UNINSTALL_KEY}\" \"EstimatedSize\" $kib" >"$lists/size.nsh"
}

# build-win/tqm6c250-<version>-windows-x64-setup.exe from the staged folder $2.
installer() {
    local version=$1 stage=$2 start
    start=$(now)
    SETUP=$BUILD/tqm6c250-$version-windows-x64-setup.exe
    make_installer "$version" "$stage" "$SETUP"
    timing "installer made" $(($(now) - start))
}

# makensis: the installer $3 of version $1 from the staged folder $2.
make_installer() {
    local version=$1 stage=$2 out=$3 lists=$BUILD/package/nsis
    rm -rf "$lists" "$out"
    mkdir -p "$lists"
    installer_lists "$lists" "$stage"
    # Dates in the installer's files are the staged files' own; SOURCE_DATE_EPOCH
    # does not reach makensis, so two builds differ in their header only.
    makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DFILES="$lists" \
        -DICON="$ICON" -DOUTFILE="$out" "$ROOT/packaging/windows/tqm6c250.nsi" >"$lists.log" 2>&1 || {
        cat "$lists.log" >&2
        log "makensis failed"
        exit 1
    }
}

licences() {
    local dest=$1 qtbase=$QTBASE_SRC src module
    cp "$qtbase/LICENSES/LGPL-3.0-only.txt" "$dest/Qt-LGPL-3.0-only.txt"
    cp "$qtbase/LICENSES/GPL-2.0-only.txt" "$dest/Qt-GPL-2.0-only.txt"
    cp "$qtbase/LICENSES/GPL-3.0-only.txt" "$dest/Qt-GPL-3.0-only.txt"
    # Debian's record of each Qt module's parts and their licences (qtbase's bundled
    # zlib, libpng, PCRE2, HarfBuzz, double-conversion, ...; Qt Charts is GPL-3.0).
    for src in "${QT_SOURCE_DIRS[@]}"; do
        module=$(sed -n '1s/ .*//p' "$src/debian/changelog")
        cp "$src/debian/copyright" "$dest/$module-copyright.txt"
    done
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dest/MinGW-gcc-runtime-copyright.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dest/MinGW-w64-winpthreads-copyright.txt"
    if [[ -f $MODBUS_PREFIX/COPYING.LESSER ]] && [[ -f $BUILD/cli/tqm6c250-cli.exe ]]; then
        cp "$MODBUS_PREFIX/COPYING.LESSER" "$dest/libmodbus-LGPL-2.1.txt"
    fi
    cp "$QT_TRANSLATIONS/qttranslations-copyright.txt" "$dest/qt6-translations-copyright.txt"
    if [[ -f $BUILD/cli/tqm6c250-cli.exe ]] && [[ -f $MOSQUITTO_PREFIX/epl-v20 ]]; then
        cp "$OPENSSL_PREFIX/LICENSE.txt" "$dest/OpenSSL-Apache-2.0.txt"
        cp "$MOSQUITTO_PREFIX/epl-v20" "$dest/libmosquitto-EPL-2.0.txt"
        cp "$MOSQUITTO_PREFIX/edl-v10" "$dest/libmosquitto-EDL-1.0.txt"
    fi
    [[ -f $ROOT/LICENSE ]] && cp "$ROOT/LICENSE" "$dest/tqm6c250-LICENSE.txt"
    return 0
}

readme() {
    local cli_line="" mqtt_line=""
    if [[ -f $BUILD/cli/tqm6c250-cli.exe ]]; then
        cli_line='tqm6c250-cli.exe   the command line (tqm6c250-cli.exe --help); the Start
                   menu link "TQM6C250 command line" opens a console for it
tqm6c250-certificate.dll  its PDF certificates (--certificate), kept beside it'
        [[ -f $MOSQUITTO_PREFIX/epl-v20 ]] &&
            mqtt_line="tqm6c250-cli.exe watch --mqtt sends the readings to an MQTT broker."
    fi
    sed '/^$/N;/^\n$/D' <<EOF
TQM6C250 configuration and test tool for Windows (64-bit)

tqm6c250.exe       the tool: installed by the setup program (Start menu,
                   "TQM6C250 调试软件"), or unpacked from the zip anywhere
$cli_line

The window lists the serial ports COM1 to COM100 (COM10 and above too); the
command line takes any COM number that Windows has.
The remembered port, baud rate, language and the folder of the last saved file
are kept in %APPDATA%\\tqm6c250\\tqm6c250.ini (named after the program's file
name). Files are saved where you choose, at first in Documents.
Chinese texts use the "宋体" (SimSun) font that Windows has. English: the
window's menu (right mouse button) "语言 / Language" > English from the next
start on, or "tqm6c250.exe --lang en" for one start.
Ctrl+T opens the trend window of the six channels.
$mqtt_line

The simulated module (tqm6c250-sim) is part of the Linux package only.
The licences of the bundled Qt, MinGW runtime and other libraries are in
licences\\.
EOF
}

# --- the Wine run ---------------------------------------------------------------------

try_under_wine() {
    # An installer of an older version of the same files, for the upgrade and the
    # downgrade the run tries; it is not part of the package.
    local older=$BUILD/try/tqm6c250-0.9.0-windows-x64-setup.exe
    mkdir -p "$BUILD/try"
    make_installer 0.9.0 "$STAGE" "$older"
    TQM_TRY_OLDER_SETUP=$older bash "$ROOT/scripts/windows/try-wine.sh" "$SETUP" "$LINUX_BUILD" \
        "$BUILD/tests/serial/windows/tst_windowsports.exe" "$QT_PREFIX/bin"
}

# --------------------------------------------------------------------------------------

t=$(now)
install_packages
timing "packages checked" $(($(now) - t))
t=$(now)
setup_private_apt
build_qt
build_libmodbus
build_mosquitto
build_qt_translations
timing "sources and libraries (total)" $(($(now) - t))
t=$(now)
build_icon
timing "icon rendered" $(($(now) - t))
build_programs
package

if [[ -d $ROOT/cli && ! -f $BUILD/cli/tqm6c250-cli.exe ]]; then
    log "cli/ is there but tqm6c250-cli.exe was not built"
fi
{
    echo "run of $(date -u '+%Y-%m-%d %H:%M UTC'), $JOBS jobs"
    printf '%s\n' "${TIMINGS[@]}"
    echo "total: $(($(now) - RUN_START)) s"
    echo "zip: ${ZIP#"$ROOT"/} ($(stat -c %s "$ZIP") bytes)"
    echo "installer: ${SETUP#"$ROOT"/} ($(stat -c %s "$SETUP") bytes)"
    echo "left to Windows: $(printf '%s\n' "${SYSTEM_DLLS[@]}" | sort -fu | tr '\n' ' ')"
} | tee "$FIGURES" >&2
sed 's/^/  /' "$BUILD/package/contents.txt" >&2

if ((TRY)); then
    try_under_wine
fi
