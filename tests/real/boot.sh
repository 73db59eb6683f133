#!/usr/bin/env bash
# Boots one guest with one compositor configuration and runs the scenarios in it:
#   tests/real/boot.sh GUEST_FOLDER CONFIG_FILE SHARE_FOLDER [TIMEOUT_SECONDS]
# SHARE_FOLDER must hold session.sh, scenarios.sh and bin/ (the tools); the
# guest sees it as /share and writes out/ there: results.txt, status, logs.
set -euo pipefail
guest=$1
config=$2
share=$3
timeout=${4:-900}

rm -rf "$share/out" "$share"/hyprland.*
cp "$config" "$share/"
mkdir -p "$share/out"
# Mesa's software renderer crashes under emulation when the CPU offers AVX.
# QEMU 7.2's multi-threaded emulation crashed the guest's kernel at boot (a
# breakpoint left in code it was patching), so the four CPUs share one thread.
cpu=max,avx=off,avx2=off,fma=off,f16c=off,vaes=off,vpclmulqdq=off
qemu-system-x86_64 -accel tcg,thread=single -cpu "$cpu" -smp 4 -m 3G \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/usr/sbin/trelka-init quiet" \
    -drive "file=$guest/root.img,if=virtio,format=raw,snapshot=on" \
    -vga none -device virtio-gpu-pci \
    -virtfs "local,path=$share,mount_tag=share,security_model=none" \
    -nic none -display none -serial "file:$share/out/console.log" \
    -daemonize -pidfile "$share/out/qemu.pid"
pid=$(cat "$share/out/qemu.pid")
stop() { kill "$pid" 2>/dev/null || true; }
trap stop EXIT

deadline=$((SECONDS + timeout))
while kill -0 "$pid" 2>/dev/null; do
    if [ -f "$share/out/status" ] || [ -f "$share/out/failed" ]; then
        sleep 2
        break
    fi
    if [ $SECONDS -ge $deadline ]; then
        echo "boot: no result within $timeout seconds" >"$share/out/failed"
        break
    fi
    sleep 1
done
