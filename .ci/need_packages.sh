# Sourced by the CI scripts. need PACKAGE...: installs the Debian packages
# named that are missing.
need() {
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ "${#missing[@]}" = 0 ] || (apt-get update && apt-get install -y "${missing[@]}")
}
