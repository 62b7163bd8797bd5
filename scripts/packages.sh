# Sourced by the scripts: need_packages PKG[:COMMAND]... installs the Debian packages that are
# missing when run as root (directly or through sudo); otherwise it prints the one apt-get
# line that installs them and stops the script. With :COMMAND, a package that is installed
# but whose command is not on PATH stops the script with where the command is: installing it
# again would not help.
need_packages() {
    local need=() off_path=() entry pkg cmd where
    for entry in "$@"; do
        pkg=${entry%%:*}
        cmd=${entry#*:}
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            need+=("$pkg")
        elif [ "$cmd" != "$entry" ] && ! command -v "$cmd" >/dev/null; then
            where=$(dpkg-query -L "$pkg" 2>/dev/null | grep -m1 "/bin/$cmd\$")
            off_path+=("$cmd (package $pkg is installed${where:+; the command is $where})")
        fi
    done
    if [ ${#off_path[@]} -gt 0 ]; then
        echo "$(basename "$0"): installed, but not on PATH ($PATH):" >&2
        printf '    %s\n' "${off_path[@]}" >&2
        echo "Add the command's directory to PATH, then run this again." >&2
        exit 1
    fi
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
