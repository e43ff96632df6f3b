#!/usr/bin/env bash
# The package on a clean Debian 12: builds it (scripts/package.sh), installs it with
# apt-get into a fresh root made by debootstrap, runs the menu entry's command under Xvfb
# as a new user and registers a row through the window, then purges the package and
# checks that none of its files are left. As root; works inside a chroot too.
set -euo pipefail
cd "$(dirname "$0")/.."

last=$SECONDS
times=()
timed() {
    times+=("$(printf '  %-32s %4d s' "$1" $((SECONDS - last)))")
    last=$SECONDS
}

scripts/package.sh
deb=$(ls build/kaoqin_*.deb)
timed "build the package"

root=$(mktemp -d /var/tmp/kaoqin-install-test.XXXXXX)
chmod 755 "$root"
log=$root.log
cleanup() {
    # A run that failed half-way may leave programs running in the root.
    local process
    for process in /proc/[0-9]*; do
        if [[ $(readlink "$process/root" 2>/dev/null) == "$root" ]]; then kill -9 "${process#/proc/}" 2>/dev/null || true; fi
    done
    umount "$root/proc" 2>/dev/null || umount -l "$root/proc" 2>/dev/null || true
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "install test: still mounted below $root, left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root" "$log"
}
trap cleanup EXIT
fail() {
    echo "install test: FAIL: $*" >&2
    tail -n 30 "$log" >&2
    exit 1
}
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# This machine's Debian sources, in a minimal root as debootstrap makes it.
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(awk '/^URIs:/{print $2; exit}' "$sources" 2>/dev/null || true)
debootstrap --variant=minbase bookworm "$root" "${mirror:-http://deb.debian.org/debian}" >"$log" 2>&1 ||
    fail "debootstrap"
if [[ -f $sources ]]; then
    cp "$sources" "$root/etc/apt/sources.list.d/"
    rm -f "$root/etc/apt/sources.list"
fi
mount -t proc proc "$root/proc"
timed "make a clean Debian 12 root"

# Packages this machine has downloaded already need not come again.
cp -l /var/cache/apt/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
mkdir -m 755 "$root/tmp/kaoqin"
cp "$deb" tests/install/first_start.sh tests/e2e/xdo.sh "$root/tmp/kaoqin/"
in_root apt-get update >>"$log" 2>&1 || fail "apt-get update"
in_root apt-get install -y --no-install-recommends "/tmp/kaoqin/$(basename "$deb")" >>"$log" 2>&1 ||
    fail "installing $deb"
timed "install the package"

in_root apt-get install -y --no-install-recommends xvfb xauth xdotool xclip sqlite3 >>"$log" 2>&1 ||
    fail "installing the test tools"
in_root useradd --create-home --shell /bin/bash desk
install -d -m 1777 "$root/tmp/.X11-unix"
uid=$(in_root id -u desk)
install -d -m 700 -o "$uid" -g "$uid" "$root/run/user/$uid"
timed "add the test tools and a user"

in_root runuser -u desk -- /usr/bin/env -i HOME=/home/desk USER=desk LOGNAME=desk SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash /tmp/kaoqin/first_start.sh /usr/share/applications/kaoqin.desktop ||
    fail "the first start from the menu"
timed "first start from the menu"

# The daily backup: the user timer is enabled for every account, and its service's command
# backs up the database the first start made.
units=/usr/lib/systemd/user
[[ -f $root$units/kaoqin-backup.timer && -L $root$units/timers.target.wants/kaoqin-backup.timer ]] ||
    fail "the backup timer is not installed and enabled"
command=$(sed -n 's/^ExecStart=//p' "$root$units/kaoqin-backup.service")
in_root runuser -u desk -- /usr/bin/env -i HOME=/home/desk USER=desk LOGNAME=desk PATH=/usr/bin:/bin LANG=C.UTF-8 \
    sh -c "$command" >>"$log" 2>&1 || fail "the backup service's command: $command"
compgen -G "$root/home/desk/.local/share/kaoqin/backups/kq-*.sqlite" >/dev/null || fail "no backup after $command"
timed "the daily backup's command"

in_root dpkg-query -L kaoqin >"$root/tmp/kaoqin/files"
in_root apt-get purge -y kaoqin >>"$log" 2>&1 || fail "purging kaoqin"
status=$(in_root dpkg-query -W -f='${db:Status-Status}' kaoqin 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "kaoqin is $status after the purge"
left=()
while read -r path; do
    [[ $path != /. ]] || continue
    [[ -e $root$path || -L $root$path ]] || continue
    # A folder stays when another package has it too.
    if [[ -d $root$path && ! -L $root$path ]] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
    left+=("$path")
done <"$root/tmp/kaoqin/files"
if compgen -G "$root/var/lib/dpkg/info/kaoqin.*" >/dev/null; then left+=(/var/lib/dpkg/info/kaoqin.*); fi
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
timed "purge, nothing left"
trap - EXIT
cleanup
timed "remove the root"

echo "install test: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
printf '%s\n' "${times[@]}"
printf '  %-32s %4d s\n' total "$SECONDS"
