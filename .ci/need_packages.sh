# Sourced by the CI scripts. need [--no-install-recommends] PACKAGE...:
# installs the Debian packages named that are missing, without what they
# only recommend when told so.
need() {
    local options=()
    if [ "${1-}" = --no-install-recommends ]; then
        options+=("$1")
        shift
    fi
    local missing=()
    for package in "$@"; do
        dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
    done
    [ "${#missing[@]}" = 0 ] || (apt-get update && apt-get install -y "${options[@]}" "${missing[@]}")
}
