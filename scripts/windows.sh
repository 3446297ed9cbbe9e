#!/usr/bin/env bash
# The Windows package, cross-built on Debian, and a run of it under Wine.
#
#   scripts/windows.sh          installs what it needs, builds Qt for Windows from
#                               Debian's source packages (once, into the cache),
#                               cross-builds the programs and assembles
#                               build-win/tqm6c250-<version>-windows-x64.zip
#   scripts/windows.sh --try    the same, then runs the Windows tool under Wine on a
#                               virtual X display against the simulated module, with
#                               pictures in docs/windows-*.png
#
# The cache is ${XDG_CACHE_HOME:-$HOME/.cache}/tqm6c250-windows (TQM_WINDOWS_CACHE
# overrides it; it must be an absolute path): Debian's sources, fetched through an
# apt configuration of its own (the machine's apt sources are left alone), and the
# Windows Qt. Later runs reuse it. JOBS sets the build's parallel jobs (default: the
# number of cores, at most 8). Not part of CI: a first run takes a quarter of an hour.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

TRY=0
for arg in "$@"; do
    case $arg in
    --try) TRY=1 ;;
    -h | --help)
        sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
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
((JOBS > 8)) && JOBS=8

TRIPLET=x86_64-w64-mingw32
TOOLCHAIN=$ROOT/scripts/windows/mingw-w64-x86_64.cmake
QT_PREFIX=$CACHE/qt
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
    cmake ninja-build dpkg-dev zip
    qt6-base-dev qt6-base-dev-tools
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
    cat >"$APT_DIR/sources.list.new" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
EOF
    mv "$APT_DIR/sources.list.new" "$APT_DIR/sources.list"
    # The index is fetched again when it is a day old, so security updates are seen.
    if [[ -z $(find "$APT_DIR/state/lists" -maxdepth 1 -name '*Sources*' -mtime -1 2>/dev/null) ]]; then
        log "fetching the source index (private apt configuration in $APT_DIR)"
        private_apt apt-get update -qq
    fi
}

# The source package and version that an installed binary package was built from.
source_of() {
    dpkg-query -W -f='${source:Package} ${source:Version}' "$1"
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

HOST_QT_CMAKE=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
QT_COMMON=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE"
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
)
# Only Core, Gui and Widgets with the Windows platform plugin are needed (and Test for
# tests/serial/windows, which runs under Wine and is not shipped). Third-party
# code comes from Qt's own copies, so the package needs no other DLLs. Removed by
# Debian (non-free): wintab, which only tablet input needs.
QTBASE_OPTIONS=(
    -DBUILD_SHARED_LIBS=ON
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF
)

# Builds one Qt module from source folder $2 into QT_PREFIX unless the same version
# with the same options is there already. $1: a name for logs and stamps.
build_qt_module() {
    local name=$1 src=$2
    shift 2
    local stamp hash
    hash=$(printf '%s\n' "${src##*/}" "${@//"$CACHE"/}" "$(cat "$TOOLCHAIN")" | sha256sum | cut -c1-16)
    stamp=$QT_PREFIX/.built-$name-$hash
    if [[ -f $stamp ]]; then
        log "Qt $name for Windows: in the cache"
        return 0
    fi
    local dir=$CACHE/build/$name start
    start=$(now)
    log "building Qt $name for Windows (log: $dir.log)"
    rm -rf "$dir"
    mkdir -p "$CACHE/build"
    {
        nice -n 10 cmake -S "$src" -B "$dir" "${QT_COMMON[@]}" -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" "$@" &&
            nice -n 10 cmake --build "$dir" --parallel "$JOBS" &&
            cmake --install "$dir"
    } >"$dir.log" 2>&1 || {
        tail -n 30 "$dir.log" >&2
        log "Qt $name failed to build; the whole log is $dir.log"
        return 1
    }
    touch "$stamp"
    timing "Qt $name built" $(($(now) - start))
}

build_qt() {
    local qtcharts pkg version
    read -r pkg version <<<"$(source_of qt6-base-dev)"
    QTBASE_SRC=$(fetch_source "$pkg" "$version") || { log "cannot fetch the source of $pkg $version"; exit 1; }
    build_qt_module qtbase "$QTBASE_SRC" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" "${QTBASE_OPTIONS[@]}"

    # Qt Charts, for the trend window, where Debian serves its source. The programs
    # build without it (the trend window is left out then).
    QT_CHARTS=0
    if dpkg-query -W qt6-charts-dev >/dev/null 2>&1; then
        read -r pkg version <<<"$(source_of qt6-charts-dev)"
        if qtcharts=$(fetch_source "$pkg" "$version"); then
            build_qt_module qtcharts "$qtcharts" \
                -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" &&
                QT_CHARTS=1
        else
            log "Qt Charts: the source of $pkg $version cannot be fetched; building without it"
        fi
    fi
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

# --- the programs -------------------------------------------------------------------

build_programs() {
    local start prefixes=$QT_PREFIX
    start=$(now)
    [[ -d $MODBUS_PREFIX ]] && prefixes+=";$MODBUS_PREFIX"
    log "cross-building the programs in ${BUILD#"$ROOT"/}"
    # pkg-config looks only at the Windows libmodbus, never at the host's .pc files.
    PKG_CONFIG_LIBDIR=$MODBUS_PREFIX/lib/pkgconfig \
        nice -n 10 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_PREFIX_PATH="$prefixes" -DCMAKE_FIND_ROOT_PATH="$prefixes" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE" \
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
    local version name stage start
    start=$(now)
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
    name=tqm6c250-$version-windows-x64
    stage=$BUILD/package/$name
    ZIP=$BUILD/$name.zip
    rm -rf "$BUILD/package" "$ZIP"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/licences"

    PROGRAMS=("$BUILD/app/tqm6c250.exe")
    [[ -f $BUILD/cli/tqm6c250-cli.exe ]] && PROGRAMS+=("$BUILD/cli/tqm6c250-cli.exe")
    cp "${PROGRAMS[@]}" "$stage/"
    cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$stage/platforms/"
    # The native look of buttons and lists; without it Qt falls back to its own style.
    cp "$QT_PREFIX/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    SYSTEM_DLLS=()
    bundle_dlls "$stage" "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll
    $TRIPLET-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

    licences "$stage/licences"
    readme >"$stage/README.txt"
    (cd "$BUILD/package" && find "$name" -type f | LC_ALL=C sort >"$BUILD/package/contents.txt" &&
        TZ=UTC zip -q -X -9 -r "$ZIP" "$name")
    timing "zip assembled" $(($(now) - start))
}

licences() {
    local dest=$1 qtbase=$QTBASE_SRC
    cp "$qtbase/LICENSES/LGPL-3.0-only.txt" "$dest/Qt-LGPL-3.0-only.txt"
    cp "$qtbase/LICENSES/GPL-2.0-only.txt" "$dest/Qt-GPL-2.0-only.txt"
    cp "$qtbase/LICENSES/GPL-3.0-only.txt" "$dest/Qt-GPL-3.0-only.txt"
    # Debian's record of Qt's parts and their licences (the bundled zlib, libpng,
    # PCRE2, HarfBuzz, double-conversion, ...).
    cp "$qtbase/debian/copyright" "$dest/Qt-copyright.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dest/MinGW-gcc-runtime-copyright.txt"
    cp /usr/share/doc/mingw-w64-common/copyright "$dest/MinGW-w64-winpthreads-copyright.txt"
    if [[ -f $MODBUS_PREFIX/COPYING.LESSER ]] && [[ -f $BUILD/cli/tqm6c250-cli.exe ]]; then
        cp "$MODBUS_PREFIX/COPYING.LESSER" "$dest/libmodbus-LGPL-2.1.txt"
    fi
    [[ -f $ROOT/LICENSE ]] && cp "$ROOT/LICENSE" "$dest/tqm6c250-LICENSE.txt"
    return 0
}

readme() {
    local cli_line="" charts_line="The trend window is not in this build (Qt Charts was not available)."
    [[ -f $BUILD/cli/tqm6c250-cli.exe ]] &&
        cli_line="tqm6c250-cli.exe   the command line (tqm6c250-cli.exe --help)"
    ((QT_CHARTS)) && charts_line=""
    sed '/^$/N;/^\n$/D' <<EOF
TQM6C250 configuration and test tool for Windows (64-bit)

tqm6c250.exe       the tool: unpack the folder anywhere and start it
$cli_line

Serial ports are listed as COM1, COM2, ... (any number; COM10 and above work).
The remembered port and baud rate are kept in
%APPDATA%\\tqm6c250\\tqm6c250.ini (named after the program's file name).
Chinese texts use the "宋体" (SimSun) font that Windows has.
$charts_line

The simulated module (tqm6c250-sim) is part of the Linux package only.
The licences of the bundled Qt and MinGW runtime libraries are in licences\\.
EOF
}

# --- the Wine run ---------------------------------------------------------------------

try_under_wine() {
    bash "$ROOT/scripts/windows/try-wine.sh" "$ZIP" "$LINUX_BUILD" \
        "$BUILD/tests/serial/windows/tst_win32portlayer.exe" "$QT_PREFIX/bin"
}

# --------------------------------------------------------------------------------------

t=$(now)
install_packages
timing "packages checked" $(($(now) - t))
t=$(now)
setup_private_apt
build_qt
build_libmodbus
timing "sources and libraries (total)" $(($(now) - t))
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
    echo "left to Windows: $(printf '%s\n' "${SYSTEM_DLLS[@]}" | sort -fu | tr '\n' ' ')"
} | tee "$FIGURES" >&2
sed 's/^/  /' "$BUILD/package/contents.txt" >&2

if ((TRY)); then
    try_under_wine
fi
