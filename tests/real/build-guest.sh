#!/usr/bin/env bash
# Builds a guest system with the real Hyprland from Debian's archive, for the
# real-compositor tests:
#   tests/real/build-guest.sh SUITE FOLDER
# SUITE is a Debian suite (sid has Hyprland 0.57, forky 0.56; trixie, Debian
# 13, has 0.55 in its backports, which the guest then takes it from). FOLDER gets
# root.img (ext4), vmlinuz and initrd.img. The mirror is the one this
# machine's own apt sources name. Needs root, debootstrap and e2fsprogs.
set -euo pipefail
suite=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

# The first Debian archive URI of the machine's apt sources (deb822 or one-line form).
host_mirror() {
    local files=(/etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    local file uri
    for file in "${files[@]}"; do
        [ -f "$file" ] || continue
        uri=$(sed -n -E -e 's/^URIs:[[:space:]]*([^[:space:]]+).*/\1/p' \
            -e 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\2/p' "$file" |
            grep -E '/debian/?$' | grep -v -- '-security' | head -n 1) || true
        if [ -n "$uri" ]; then
            echo "${uri%/}"
            return
        fi
    done
    echo "build-guest: no Debian mirror found in this machine's apt sources" >&2
    return 1
}

packages=(linux-image-amd64 initramfs-tools hyprland libgl1-mesa-dri libegl-mesa0 seatd foot gojq udev kmod
    fonts-dejavu-core procps grim)

mirror=$(host_mirror)
root="$out/rootfs"
rm -rf "$out"
mkdir -p "$out"
echo "build-guest: $suite from $mirror"
# Newer suites than this debootstrap knows are bootstrapped like sid.
debootstrap --variant=minbase "$suite" "$root" "$mirror" /usr/share/debootstrap/scripts/sid \
    >"$out/debootstrap.log" 2>&1 || {
    tail -n 30 "$out/debootstrap.log" >&2
    exit 1
}

cleanup() { umount "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$root/proc"
# No service starts inside the build.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
# A stable release ships Hyprland only in its backports, which the guest
# takes it from as a user would; everything else comes from the release.
if [ "$suite" = trixie ]; then
    echo "deb $mirror trixie-backports main" >"$root/etc/apt/sources.list.d/backports.list"
fi
install_in_guest() {
    chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$out/packages.log" 2>&1 || {
        tail -n 30 "$out/packages.log" >&2
        exit 1
    }
}
if [ "$suite" = trixie ]; then
    # The mirror may be a snapshot, whose Release files have expired.
    install_in_guest -o Acquire::Check-Valid-Until=false update -q
    install_in_guest install -y -q --no-install-recommends -t trixie-backports hyprland
fi
install_in_guest install -y -q --no-install-recommends "${packages[@]}"
chroot "$root" apt-get clean
rm -f "$root/usr/sbin/policy-rc.d"
cleanup
trap - EXIT

install -m 755 "$here/guest-init.sh" "$root/usr/sbin/trelka-init"
mkdir -p "$root/share"
cp -L "$root/vmlinuz" "$out/vmlinuz"
cp -L "$root/initrd.img" "$out/initrd.img"
chroot "$root" dpkg-query -W -f='${Version}\n' hyprland >"$out/hyprland-version"
mkfs.ext4 -q -F -L guest -d "$root" "$out/root.img" 3G
rm -rf "$root"
echo "build-guest: $suite ready, hyprland $(cat "$out/hyprland-version")"
