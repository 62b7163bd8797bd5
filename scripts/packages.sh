# Sourced by the scripts: need_packages PKG[:COMMAND]... installs the Debian packages that are
# missing when run as root (directly or through sudo); otherwise it prints the one apt-get
# line that installs them and stops the script. With :COMMAND a package also counts as
# missing when that command is not on PATH.
need_packages() {
    local need=() entry pkg cmd
    for entry in "$@"; do
        pkg=${entry%%:*}
        cmd=${entry#*:}
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            { [ "$cmd" != "$entry" ] && ! command -v "$cmd" >/dev/null; }; then
            need+=("$pkg")
        fi
    done
    [ ${#need[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ]; then
        echo "Installing ${need[*]} ..." >&2
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
    else
        echo "$(basename "$0"): these Debian packages are missing: ${need[*]}" >&2
        echo "Install them as root, then run this again:" >&2
        echo "    apt-get install -y ${need[*]}" >&2
        exit 1
    fi
}
