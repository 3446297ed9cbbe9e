# The checks of scripts/windows/try-wine.sh beyond the first install and the window's
# reading: resources, the links' folder, the languages, the save folder, the command
# line's console, MQTT and the installer's upgrade, downgrade and second location.
# Sourced by try-wine.sh, which has WINE, WINESERVER, WINEPREFIX, APP, MENU, WORK,
# PRODUCT and the functions say, fail, problem, wait_for, window_id, shoot, click,
# uninstall_key and installed_files.

COMPANY="岚岫测控电子有限公司"

# Closes the tool as by its close box (WM_CLOSE) and waits until it has ended.
close_tool() {
    "$WINE" taskkill /im tqm6c250.exe >/dev/null 2>&1 || true
    tool_gone() { ! pgrep -f 'tqm6c250\.exe' >/dev/null; }
    wait_for 10 tool_gone || say "the tool did not end on WM_CLOSE"
}
ENGLISH_CAPTION="TQM6C250 Configuration Tool"

# The strings of the version resource (UTF-16) of file $1, one a line: each key
# (after its record's length and type words) and each value.
version_strings() {
    wrestool -x --raw --type=16 "$1" 2>/dev/null | python3 -c '
import sys
text = sys.stdin.buffer.read().decode("utf-16-le", "replace")
for part in text.split("\0"):
    part = "".join(c for c in part if c.isprintable())
    if part:
        print(part)'
}
# The value of key $2 in the version resource of file $1.
version_value() { version_strings "$1" | awk -v key="$2" 'found { print; exit } substr($0, length($0) - length(key) + 1) == key { found = 1 }'; }

# Both programs and the installer: an icon of the sizes Windows uses, a version
# resource naming the maker and the version, and (the programs) a manifest.
check_resources() { # setup.exe version
    local setup=$1 version=$2 file list sizes
    for file in "$APP/tqm6c250.exe" "$APP/tqm6c250-cli.exe" "$setup"; do
        [[ -f $file ]] || continue
        list=$(wrestool -l "$file" 2>/dev/null) || true
        grep -q 'type=group_icon' <<<"$list" || problem "${file##*/}: no icon (wrestool -l: $(tr '\n' ' ' <<<"$list"))"
        grep -q 'type=version' <<<"$list" || problem "${file##*/}: no version resource"
        if [[ $file != "$setup" ]]; then
            grep -q -- '--type=24 ' <<<"$list" || problem "${file##*/}: no manifest"
            wrestool -x --raw --type=24 "$file" 2>/dev/null | grep -q 'level="asInvoker"' ||
                problem "${file##*/}: the manifest asks for no asInvoker"
            wrestool -x --raw --type=24 "$file" 2>/dev/null | grep -q 'PerMonitorV2' ||
                problem "${file##*/}: the manifest declares no DPI awareness"
        fi
        [[ $(version_value "$file" CompanyName) == "$COMPANY" ]] ||
            problem "${file##*/}: the version resource's CompanyName is '$(version_value "$file" CompanyName)'"
        [[ $(version_value "$file" ProductVersion) == "$version"* ]] ||
            problem "${file##*/}: the version resource's ProductVersion is '$(version_value "$file" ProductVersion)'"
        rm -rf "$WORK/icons" && mkdir -p "$WORK/icons"
        wrestool -x --type=14 -o "$WORK/icons" "$file" 2>/dev/null
        sizes=$(icotool -l "$WORK"/icons/* 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -nu | tr '\n' ' ') || true
        for px in 16 32 48 256; do
            [[ " $sizes" == *" $px "* ]] || problem "${file##*/}: the icon has no ${px}x$px picture (it has: $sizes)"
        done
        say "${file##*/}: icon ${sizes}px; \"$(version_value "$file" FileDescription)\" $(version_value "$file" ProductVersion), $(version_value "$file" CompanyName), $(version_value "$file" LegalCopyright)$([[ $file != "$setup" ]] && echo '; manifest asInvoker, PerMonitorV2')"
    done
}

# The Start-menu links start in the user's Documents, not in the install folder.
check_link_folders() {
    local link
    for link in "$MENU/$PRODUCT.lnk" "$MENU/TQM6C250 command line.lnk"; do
        strings -el "$link" | grep -qxF '%USERPROFILE%\Documents' ||
            problem "${link##*/} starts in $(strings -el "$link" | grep -m1 -i 'documents\|program files' || echo '?')"
    done
    say "Start-menu links: working folder %USERPROFILE%\\Documents"
}

# The window's menu: "语言 / Language" > English writes Language=en and says so in a
# box whose button is Qt's, in Chinese ("确定"; picture docs/windows-language.png).
choose_english_in_menu() { # main window id, ini
    local main=$1 box
    xdotool mousemove --window "$main" 280 64 click 3
    sleep 0.7
    xdotool key Down Right
    sleep 0.4
    xdotool key Down Return
    box_up() { [[ -n $(window_id "$PRODUCT") ]]; }
    wait_for 10 box_up || { problem "the language menu showed no box"; return; }
    box=$(window_id "$PRODUCT")
    sleep 0.5
    shoot windows-language.png "$box"
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
    grep -q '^Language=en' <(tr -d '\r' <"$2") || problem "the language menu wrote no Language=en ($(tr -d '\r' <"$2" | tr '\n' ' '))"
    say "menu 语言 / Language > English: Language=en kept, its box's button drawn by Qt in Chinese (docs/windows-language.png)"
}

# Two exports of the trend's CSV: the first typed with its folder, the second by its
# name only, which must land in the first one's folder (kept in the settings).
check_export_folders() { # trend window id, ini
    local trend=$1 ini=$2 docs win_docs first second dialog
    docs=$(readlink -f "$WINEPREFIX/drive_c/users/$(whoami)/Documents")
    mkdir -p "$docs/exports-a"
    win_docs=$("$WINE" winepath -w "$docs" 2>/dev/null | tr -d '\r') || true
    export_csv() { # what to type into the dialog
        xdotool windowfocus --sync "$trend"
        click_trend_export
        dialog_up() { [[ -n $(window_id "导出CSV") ]]; }
        wait_for 10 dialog_up || { problem "\"导出CSV...\" opened no dialog"; return 1; }
        dialog=$(window_id "导出CSV")
        sleep 1
        shoot windows-export.png "$dialog"
        # Wine's edit field takes no Ctrl+A: the suggested name is selected by keys.
        xdotool windowfocus --sync "$dialog" key End shift+Home
        xdotool type --delay 20 "$1"
        xdotool key Return
        dialog_gone() { [[ -z $(window_id "导出CSV") ]]; }
        wait_for 10 dialog_gone || { problem "the export dialog stayed"; return 1; }
    }
    export_csv "$win_docs\\exports-a\\first.csv" || return
    wait_for 5 test -s "$docs/exports-a/first.csv" || {
        problem "no first.csv in Documents\\exports-a (typed: $win_docs\\exports-a\\first.csv; found: $(find "$WINEPREFIX/drive_c" "$HOME" -name 'first.csv*' 2>/dev/null | tr '\n' ' '))"
        return
    }
    export_csv "second.csv" || return
    if wait_for 5 test -s "$docs/exports-a/second.csv"; then
        say "export: first.csv typed into Documents\\exports-a, then second.csv by its name lands there too ($(wc -l <"$docs/exports-a/second.csv") lines)"
    else
        problem "second.csv is not in Documents\\exports-a: $(find "$WINEPREFIX/drive_c" -name second.csv | sed "s|$WINEPREFIX/||")"
    fi
    grep -q '^SaveFolder=' <(tr -d '\r' <"$ini") && say "  settings: $(tr -d '\r' <"$ini" | grep '^SaveFolder=')" ||
        problem "the settings keep no SaveFolder"
}

# The installed command line in a console of code page 936 (a Chinese Windows):
# a broken sensor's "错误" must read right, and the console keeps its code page.
check_console_text() { # COM number of a simulator with a broken channel
    local com=$1 out=$WORK/console.txt
    # script gives Wine a terminal, so the program writes to a console, whose code
    # page Wine turns into this terminal's UTF-8.
    (cd "$APP" && script -qfec "$WINE cmd /c \"chcp 936 >nul & tqm6c250-cli.exe --port COM$com read temp 3 & chcp\"" "$out") \
        >/dev/null 2>&1 </dev/null || true
    local text
    text=$(tr -d '\r' <"$out" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g') || true
    if grep -q '错误' <<<"$text"; then
        say "console (code page 936): $(grep -m1 '错误' <<<"$text")"
    else
        problem "the console shows no 错误: $(tr '\n' ' ' <<<"$text")"
    fi
    grep -q 'code page: 936' <<<"$text" && say "  and the console's code page stays: $(grep -m1 'code page' <<<"$text")" ||
        problem "the console's code page is not 936 after the run: $(tr '\n' ' ' <<<"$text")"
}

# A port that is not there is named as on Linux.
check_missing_port() {
    local out
    out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port COM99 read id 2>&1 | tr -d '\r') || true
    [[ $out == *"COM99 does not exist"* ]] || problem "tqm6c250-cli --port COM99: '$out'"
    say "tqm6c250-cli.exe --port COM99 read id: $out"
}

# check PLAN --certificate: the PDF writer is the DLL beside the command line,
# loaded for this run only; the page is read back with pdftotext.
check_certificate() { # COM number
    local com=$1 plan=$WORK/plan.ini pdf=$WORK/certificate.pdf out text
    printf '[limits]\r\nid = %s\r\n' "$SIM_ID" >"$plan"
    out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "COM$com" check "Z:$plan" \
        --certificate "Z:$pdf" --serial TRY-1 --operator wine 2>&1 | tr -d '\r') || true
    text=$(pdftotext "$pdf" - 2>/dev/null | tr '\n' ' ') || true
    if [[ $out == *PASS* && $text == *"TRY-1"* && $text == *"$SIM_ID"* ]]; then
        say "tqm6c250-cli.exe check --certificate: $(tr '\n' ' ' <<<"$out"); the PDF names TRY-1 and $SIM_ID"
    else
        problem "tqm6c250-cli.exe check --certificate: '$out'; the PDF: '${text:0:200}'"
    fi
}

# watch --mqtt to a mosquitto broker on this (Linux) machine, over plain MQTT, then
# over TLS without --ca-file (check_mqtts).
check_mqtt() { # COM number
    local com=$1 port sub=$WORK/mqtt.txt
    command -v mosquitto >/dev/null || { problem "no mosquitto broker on this machine"; return; }
    port=$(free_port)
    mosquitto -p "$port" >"$WORK/mosquitto.log" 2>&1 &
    pids+=($!)
    sleep 1
    mosquitto_sub -h 127.0.0.1 -p "$port" -t 'tqm6c250/#' -v -W 30 >"$sub" 2>&1 &
    local sub_pid=$!
    sleep 0.5
    local out
    out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "COM$com" watch --count 3 --interval 500 \
        --mqtt "mqtt://127.0.0.1:$port" --quiet 2>&1 | tr -d '\r') || true
    sleep 1
    kill "$sub_pid" 2>/dev/null || true
    wait "$sub_pid" 2>/dev/null || true
    if [[ $(grep -c '/state {' "$sub") -ge 3 ]]; then
        say "watch --mqtt to mosquitto on 127.0.0.1:$port: $(grep -c '/state {' "$sub") state messages, e.g."
        grep -m1 '/state {' "$sub" | cut -c1-160 | sed 's/^/  /' >&2
        grep -m2 'availability' "$sub" | sed 's/^/  /' >&2
    else
        problem "watch --mqtt: mosquitto_sub got $(grep -c '/state {' "$sub") state messages; the program said: $out"
    fi
    check_mqtts "$com"
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# An authority of the run's own and the broker's certificate signed by it, made as
# the tests make them (testing/MosquittoBroker): ca.pem, server.pem, server.key in $1.
make_broker_certificates() { # folder
    local dir=$1 ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    mkdir -p "$dir"
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$dir/server.ext"
    (cd "$dir" &&
        openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 2 -subj '/CN=try authority' &&
        openssl req "${ec[@]}" -keyout server.key -out server.csr -subj '/CN=127.0.0.1' &&
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
            -days 2 -extfile server.ext) >"$dir/openssl.log" 2>&1
}

# Certificate $1 (PEM) among the trusted roots of the Wine prefix's user, where Wine
# keeps them: a registry key named by the certificate's SHA-1 (upper-case hex) whose
# Blob is a serialized certificate context, property 32 holding the DER certificate
# (each property: its id, 1 and its length, little-endian 32-bit words, then its bytes).
trust_in_wine() { # pem
    openssl x509 -in "$1" -outform DER -out "$WORK/authority.der"
    python3 - "$WORK/authority.der" >"$WORK/authority.reg" <<'EOF'
import hashlib, struct, sys
der = open(sys.argv[1], "rb").read()
blob = struct.pack("<III", 32, 1, len(der)) + der
print("REGEDIT4\n")
print("[HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\%s]"
      % hashlib.sha1(der).hexdigest().upper())
print('"Blob"=hex:' + ",".join("%02x" % b for b in blob))
EOF
    (cd "$WORK" && "$WINE" reg import authority.reg) >"$WORK/reg.log" 2>&1 || return 1
    "$WINESERVER" -w
    sed -n 's/^\[.*\\\(.*\)\]$/\1/p' "$WORK/authority.reg"
}

# watch --mqtt mqtts:// without --ca-file to a TLS mosquitto whose certificate the
# run's own authority signed: refused as not trusted (exit 9) while Windows' root
# store lacks that authority, delivered once it is there.
check_mqtts() { # COM number
    local com=$1 port dir=$WORK/mqtts sub=$WORK/mqtts.txt out status thumbprint
    make_broker_certificates "$dir" || { problem "openssl made no certificates: $(tail -n 3 "$dir/openssl.log")"; return; }
    port=$(free_port)
    {
        printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port"
        printf 'cafile %s\ncertfile %s\nkeyfile %s\n' "$dir/ca.pem" "$dir/server.pem" "$dir/server.key"
        # As root the broker would switch to the user "mosquitto", who may not read $dir.
        if [[ $(id -u) -eq 0 ]]; then printf 'user root\n'; fi
    } >"$dir/mosquitto.conf"
    mosquitto -c "$dir/mosquitto.conf" >"$WORK/mosquitto-tls.log" 2>&1 &
    pids+=($!)
    sleep 1
    watch_tls() {
        (cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "COM$com" watch --count 3 --interval 500 \
            --mqtt "mqtts://127.0.0.1:$port" --quiet 2>&1) | tr -d '\r'
        return "${PIPESTATUS[0]}"
    }
    status=0
    out=$(watch_tls) || status=$?
    if [[ $status == 9 && $out == *"not trusted"* ]]; then
        say "watch --mqtt mqtts://127.0.0.1:$port, the authority not in Windows' root store: exit 9"
        sed 's/^/  /' <<<"$out" >&2
    else
        problem "mqtts:// with the authority unknown to Windows: exit $status, said: $out"
    fi
    thumbprint=$(trust_in_wine "$dir/ca.pem") || { problem "reg import of the authority failed: $(tr -d '\r' <"$WORK/reg.log")"; return; }
    mosquitto_sub -h 127.0.0.1 -p "$port" --cafile "$dir/ca.pem" -t 'tqm6c250/#' -v -W 30 >"$sub" 2>&1 &
    local sub_pid=$!
    sleep 0.5
    status=0
    out=$(watch_tls) || status=$?
    sleep 1
    kill "$sub_pid" 2>/dev/null || true
    wait "$sub_pid" 2>/dev/null || true
    if [[ $status == 0 && $(grep -c '/state {' "$sub") -ge 3 ]]; then
        say "the authority in Windows' root store (HKCU\\...\\Root\\Certificates\\$thumbprint): watch --mqtt mqtts://127.0.0.1:$port without --ca-file: exit 0, $(grep -c '/state {' "$sub") state messages, e.g."
        grep -m1 '/state {' "$sub" | cut -c1-160 | sed 's/^/  /' >&2
    else
        problem "mqtts:// with the authority in Windows' root store: exit $status, mosquitto_sub got $(grep -c '/state {' "$sub") state messages; the program said: $out"
    fi
}

# The window in English: by --lang en, then by the choice the menu kept.
check_english_window() {
    local how=$1 main caption
    english_up() { [[ -n $(window_id "$ENGLISH_CAPTION" prefix) ]]; }
    if ! wait_for 30 english_up; then
        problem "no English main window ($how): $(xwininfo -root -tree | grep -o '"TQM6C250[^"]*"' | sort -u | tr '\n' ' ')"
        return
    fi
    main=$(window_id "$ENGLISH_CAPTION" prefix)
    caption=$(xwininfo -id "$main" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
    say "English window ($how): \"$caption\""
    sleep 1
    [[ $how == "--lang en" ]] && shoot windows-english.png "$main"
    close_tool
}

# Upgrade, downgrade and a second location, with an installer of an older version
# ($1) and this one ($2): one installation at any time, its key and links its own.
check_upgrades() {
    local older=$1 setup=$2 rc key tools="$WINEPREFIX/drive_c/Tools/TQM"
    run_setup() { # installer arguments...: its exit status
        local status=0
        "$WINE" "$@" >"$WORK/setup.log" 2>&1 || status=$?
        "$WINESERVER" -w
        echo "$status"
    }
    key_value() { uninstall_key | sed -n "s/^\"$1\"=\"\(.*\)\"$/\1/p"; }
    rc=$(run_setup "$older" /S)
    [[ $rc == 0 && $(key_value DisplayVersion) == 0.9.0 ]] || { problem "the older installer (0.9.0) ended with $rc, key: $(key_value DisplayVersion)"; return; }
    rc=$(run_setup "$setup" /S)
    installed_files | grep -vx 'uninstall.exe' >"$WORK/installed.txt" || true
    if [[ $rc == 0 && $(key_value DisplayVersion) == "$VERSION" ]] && diff -q "$WORK/expected.txt" "$WORK/installed.txt" >/dev/null; then
        say "upgrade 0.9.0 -> $VERSION (/S): exit 0, DisplayVersion $VERSION, the package's files"
    else
        problem "upgrade 0.9.0 -> $VERSION: exit $rc, DisplayVersion $(key_value DisplayVersion)"
    fi
    rc=$(run_setup "$older" /S)
    if [[ $rc == 3 && $(key_value DisplayVersion) == "$VERSION" && -f $APP/tqm6c250.exe ]]; then
        say "downgrade $VERSION -> 0.9.0 (/S): refused, exit 3; $VERSION stays"
    else
        problem "downgrade $VERSION -> 0.9.0 (/S): exit $rc, DisplayVersion $(key_value DisplayVersion)"
    fi
    rc=$(run_setup "$setup" /S '/D=C:\Tools\TQM')
    installed_files | grep -vx 'uninstall.exe' >"$WORK/installed.txt" || true
    if [[ $rc == 0 && ! -e $APP && -f $tools/uninstall.exe && $(key_value InstallLocation) == 'C:\\Tools\\TQM' ]] &&
        strings -el "$MENU/$PRODUCT.lnk" | grep -qF 'C:\Tools\TQM\tqm6c250.exe'; then
        say "second location /D=C:\\Tools\\TQM: the first installation removed, key and links name C:\\Tools\\TQM"
    else
        problem "second location: exit $rc, old folder $([[ -e $APP ]] && echo stays || echo gone), InstallLocation $(key_value InstallLocation)"
    fi
    "$WINE" "$tools/uninstall.exe" /S >"$WORK/uninstall.log" 2>&1 || true
    gone() { [[ ! -e $tools && ! -e $APP && ! -e $MENU ]] && [[ -z $(uninstall_key) ]]; }
    if wait_for 60 gone; then
        say "uninstall of C:\\Tools\\TQM: no file, link or key is left anywhere"
    else
        problem "after the uninstall of C:\\Tools\\TQM: $(find "$tools" "$APP" "$MENU" 2>/dev/null | head -5 | tr '\n' ' ')$(uninstall_key | head -c 80)"
    fi
}

# With no port the load says "未发现串口!"; once its box is closed the splash goes,
# as on Linux, while the main window stays (picture docs/windows-noport.png).
check_splash_after_no_port() {
    local box t0
    rm -f "$WINEPREFIX/dosdevices/com10" "$WINEPREFIX/dosdevices/com13"
    "$WINE" "$APP/tqm6c250.exe" --lang zh >"$WORK/tool-noport.out" 2>&1 &
    box_up() { [[ -n $(window_id "警告") ]]; }
    wait_for 30 box_up || { problem "no \"未发现串口!\" box without a port"; return; }
    box=$(window_id "警告")
    sleep 2 # as long as a person takes to read it
    shoot windows-noport.png "$box"
    xdotool windowfocus --sync "$box" key Return
    t0=$(date +%s%N)
    splash_gone() { [[ -z $(window_id "Form1") ]]; }
    if wait_for 10 splash_gone; then
        say "no port: \"未发现串口!\" closed, the splash gone $((($(date +%s%N) - t0) / 1000000)) ms later"
    else
        problem "no port: the splash stays after \"未发现串口!\" was closed"
    fi
    [[ -n $(window_id "TQM6C250 调试软件" prefix) ]] || problem "no port: no main window after the box"
    close_tool
}

# The lines behind Ethernet: the Linux simulator's RTU-over-TCP and Modbus TCP
# listeners, read by the command line and by the window, which finds them in its
# settings ("NetworkPorts" in [Config]) after its COM ports. Needs SIM, SIM_ID and
# the window's click and field_text of try-wine.sh.
check_network_lines() { # ini
    local ini=$1 url out free
    "$SIM" --no-link --rtu-over-tcp 0 --modbus-tcp 0 >"$WORK/sim-net.out" 2>"$WORK/sim-net.err" &
    pids+=($!)
    sim_urls() { [[ $(wc -w < <(head -n1 "$WORK/sim-net.out")) -ge 4 ]]; }
    wait_for 10 sim_urls || { problem "the network simulator named no listeners: $(cat "$WORK/sim-net.err")"; return; }
    read -r _ _ RTU_URL TCP_URL < <(head -n1 "$WORK/sim-net.out")
    say "simulated module on $RTU_URL and $TCP_URL"
    for url in "$RTU_URL" "$TCP_URL"; do
        out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "$url" read id 2>&1 | tr -d '\r') || true
        if [[ $out == "$SIM_ID" ]]; then
            say "tqm6c250-cli.exe --port $url read id: $out"
        else
            problem "tqm6c250-cli.exe --port $url read id: '$out', not $SIM_ID"
        fi
        out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "$url" read temp 2>&1 | tr -d '\r') || true
        say "tqm6c250-cli.exe --port $url read temp: $(tr '\n' ' ' <<<"$out")"
    done
    free=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "rtu+tcp://127.0.0.1:$free" read id 2>&1 | tr -d '\r') || true
    [[ $out == *"connection refused"* ]] || problem "tqm6c250-cli.exe on a port nobody listens on: '$out'"
    say "tqm6c250-cli.exe --port rtu+tcp://127.0.0.1:$free read id: $out"

    # The window: both lines kept, after the COM ports in its list. Each is picked
    # as the port chosen last time ("ComPortName"), one start of the window each:
    # keys in the list's popup do not reach it under Wine.
    sed -i '/^NetworkPorts=/d' "$ini"
    sed -i "s|^\[Config\]\r\?$|&\nNetworkPorts=\"$RTU_URL,$TCP_URL\"\r|" "$ini"
    local seen
    for url in "$RTU_URL" "$TCP_URL"; do
        sed -i '/^ComPortName=/d' "$ini"
        sed -i "s|^\[Config\]\r\?$|&\nComPortName=$url\r|" "$ini"
        seen=$(wc -l <"$WORK/sim-net.err")
        "$WINE" "$APP/tqm6c250.exe" --lang zh >"$WORK/tool-net.out" 2>&1 &
        net_main_up() { [[ -n $(window_id "$CAPTION_START" prefix) ]]; }
        wait_for 30 net_main_up || { problem "no main window with the network lines kept"; return; }
        MAIN=$(window_id "$CAPTION_START" prefix)
        sleep 1
        xdotool windowfocus --sync "$MAIN"
        click 136 83 # Combt: the gateway's line speed
        sleep 0.3
        xdotool type 9600
        xdotool key Return
        click 423 105 # Slaveaddr
        xdotool key ctrl+a
        xdotool type 1
        click 131 106 # cmdOpenPort "打开"
        sleep 1
        click 403 433 # Command29 "读取" of the ID
        id_read() { [[ $(field_text 303 433) == "$SIM_ID" ]]; }
        # The ID is the serial simulator's too: only the listener's log tells the
        # window read it over the network.
        if ! tail -n +$((seen + 1)) "$WORK/sim-net.err" | grep -q "^${url}: client .* connected"; then
            problem "the window on $url: its listener saw no connection (the ID read is another line's)"
        elif wait_for 5 id_read; then
            say "the window on $url: \"读取\" of the ID shows $SIM_ID"
        else
            problem "the window on $url: the ID field shows '$(field_text 303 433)', not $SIM_ID"
        fi
        [[ $url == "$TCP_URL" ]] && shoot windows-network.png "$MAIN"
        # The window owns the line now: the command line is refused and names it.
        out=$(cd "$APP" && "$WINE" ./tqm6c250-cli.exe --port "$url" read id 2>&1 | tr -d '\r') || true
        if [[ $out == *"in use by tqm6c250"* ]]; then
            say "tqm6c250-cli.exe on $url while the window has it: $out"
        else
            problem "tqm6c250-cli.exe on $url while the window has it: '$out'"
        fi
        close_tool
    done
    # The serial module's port as the one chosen last, for the checks after this.
    sed -i '/^NetworkPorts=/d; /^ComPortName=/d' "$ini"
    sed -i "s|^\[Config\]\r\?$|&\nComPortName=COM$COM\r|" "$ini"
}
