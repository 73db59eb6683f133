#!/bin/bash
# The test session in the guest: devices, a seat, the compositor with the
# configuration in the shared folder, then the scenarios; then power off.
# Everything it reports goes to /share/out.
export PATH=/share/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
mkdir -p /dev/pts /dev/shm /share/out
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /dev/shm
modprobe virtio_gpu
exec >/share/out/session.log 2>&1
echo "session: started after $(cut -d' ' -f1 /proc/uptime) s"
echo 1 >/proc/sys/kernel/sysrq

finish() {
    cp "$XDG_RUNTIME_DIR"/hypr/*/hyprland.log /share/out/ 2>/dev/null
    sync
    echo o >/proc/sysrq-trigger
    sleep 60
}
give_up() {
    echo "session: $1"
    echo "$1" >/share/out/failed
    finish
}

/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle --timeout=60
[ -e /dev/dri/card0 ] || give_up "no GPU device in the guest"

export XDG_RUNTIME_DIR=/run/user/0 LIBSEAT_BACKEND=seatd
mkdir -p /run/user
mkdir -m 700 "$XDG_RUNTIME_DIR"
seatd -g root &
sleep 1
configs=(/share/hyprland.*)
config=${configs[0]}
echo "session: starting $(Hyprland --version | head -n 1) with $config"
Hyprland --i-am-really-stupid --config "$config" >/share/out/hyprland-stdout.log 2>&1 &

socket=
for _ in $(seq 1 600); do
    for socket in "$XDG_RUNTIME_DIR"/hypr/*/.socket.sock; do
        [ -e "$socket" ] && break 2
    done
    socket=
    sleep 0.5
done
[ -n "$socket" ] || give_up "the compositor did not come up"
HYPRLAND_INSTANCE_SIGNATURE=$(basename "$(dirname "$socket")")
WAYLAND_DISPLAY=
for display in "$XDG_RUNTIME_DIR"/wayland-*; do
    case $display in *.lock | *"*") ;; *) WAYLAND_DISPLAY=$(basename "$display") && break ;; esac
done
export HYPRLAND_INSTANCE_SIGNATURE WAYLAND_DISPLAY
# The socket is there before the compositor answers on it.
for _ in $(seq 1 120); do
    hyprctl version >/dev/null 2>&1 && break
    sleep 1
done
hyprctl version >/dev/null 2>&1 || give_up "the compositor does not answer hyprctl"
echo "session: compositor up after $(cut -d' ' -f1 /proc/uptime) s"

cd /share || give_up "no shared folder"
bash /share/scenarios.sh >/share/out/results.txt 2>/share/out/scenarios.err
echo $? >/share/out/status
echo "session: scenarios done after $(cut -d' ' -f1 /proc/uptime) s"
finish
