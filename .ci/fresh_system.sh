# Sourced by the CI scripts (after need_packages.sh): a fresh Debian system
# in a folder, as a newcomer has it before reading the README, and a way to
# run commands in it.

# make_fresh_system ROOT: a minimal system of this machine's Debian release,
# from the archive apt on this machine uses, with only git, ca-certificates,
# build-essential and cmake added.
make_fresh_system() {
    local root=$1 suite mirror
    need debootstrap
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
        awk -v suite="$suite" '$2 == suite { print $1; exit }')
    [ -n "$mirror" ] || { echo "no archive for $suite in apt's sources"; return 1; }
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
        { tail -n 20 "$root.log"; return 1; }
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    in_fresh_system "$root" sh -c 'apt-get update -qq &&
        apt-get install -y -qq --no-install-recommends git ca-certificates build-essential cmake >/dev/null'
}

# in_fresh_system ROOT COMMAND...: COMMAND as root in the system at ROOT,
# with the environment a login there gives (no locale, nothing of this
# run's), and /proc and /dev mounted for the time it runs only.
in_fresh_system() {
    local root=$1
    shift
    unshare --mount --propagation private -- sh -c '
        root=$1; shift
        mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
        exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            TERM=dumb DEBIAN_FRONTEND=noninteractive ${FRESH_ENV:-} chroot "$root" "$@"' sh "$root" "$@"
}
