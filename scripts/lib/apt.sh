# Installs Debian packages for the scripts that fetch what only they need. Source it.

# apt-get installs the packages named, quietly, through sudo when not root.
apt_get_install() {
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "$@" >/dev/null
}
