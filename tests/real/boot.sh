#!/usr/bin/env bash
# Boots one guest with one compositor configuration and runs the scenarios in it:
#   tests/real/boot.sh GUEST_FOLDER SHARE_FOLDER [TIMEOUT_SECONDS]
# SHARE_FOLDER must hold session.sh, scenarios.sh, bin/ (the tools) and the
# compositor's configuration file; the guest sees it as /share and writes
# out/ there: results.txt, status, logs.
set -euo pipefail
guest=$1
share=$2
timeout=${3:-1800}
# Under emulation the guest reaches its session script in about 90 s; one
# that has not after this long is stuck in its boot, and gets one more try.
start_timeout=300

# Mesa's software renderer crashes under emulation when the CPU offers AVX.
# One CPU: with several, QEMU 7.2's multi-threaded emulation crashed the
# guest's kernel at boot (a breakpoint left in code it was patching), and its
# single-threaded one now and then hung the boot while bringing up the others.
cpu=max,avx=off,avx2=off,fma=off,f16c=off,vaes=off,vpclmulqdq=off

# QEMU's control socket, through which the host presses keys on the guest's
# keyboard when the scenarios ask for it.
qmp=$share/qmp.sock

pid=
stop() { [ -z "$pid" ] || kill "$pid" 2>/dev/null || true; }
trap stop EXIT

# Presses keys together (QEMU key codes such as meta_l, alt, 2) on the guest's
# emulated keyboard, as a person would: through its kernel and libinput to the
# compositor's bindings.
press() {
    local keys="" code
    for code in "$@"; do keys+="${keys:+, }{\"type\": \"qcode\", \"data\": \"$code\"}"; done
    printf '%s\n' '{"execute": "qmp_capabilities"}' \
        "{\"execute\": \"send-key\", \"arguments\": {\"keys\": [$keys], \"hold-time\": 100}}" |
        socat -t 2 - "UNIX-CONNECT:$qmp" >>"$share/out/qmp.log" 2>&1
}

# A scenario asks for a key press by writing the key codes to out/press, and
# waits for out/pressed.
answer_press() {
    [ -f "$share/out/press" ] || return 0
    local keys
    read -r -a keys <"$share/out/press"
    rm -f "$share/out/press"
    press "${keys[@]}"
    : >"$share/out/pressed"
}

# Boots once; returns 0 when the guest ran its session to the end, 1 when it
# never reached it, 2 when it stopped or ran out of time in it.
boot() {
    rm -rf "$share/out" "$qmp"
    mkdir -p "$share/out"
    qemu-system-x86_64 -accel tcg -cpu "$cpu" -smp 1 -m 3G \
        -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
        -append "root=/dev/vda rw console=ttyS0 init=/usr/sbin/trelka-init" \
        -drive "file=$guest/root.img,if=virtio,format=raw,snapshot=on" \
        -vga none -device virtio-gpu-pci \
        -virtfs "local,path=$share,mount_tag=share,security_model=none" \
        -nic none -display none -serial "file:$share/out/console.log" \
        -qmp "unix:$qmp,server=on,wait=off" \
        -daemonize -pidfile "$share/out/qemu.pid"
    pid=$(cat "$share/out/qemu.pid")
    local started=$SECONDS
    while kill -0 "$pid" 2>/dev/null; do
        if [ -f "$share/out/status" ] || [ -f "$share/out/failed" ]; then
            sleep 2 # the guest powers itself off
            return 0
        fi
        if [ ! -f "$share/out/session.log" ] && [ $((SECONDS - started)) -ge $start_timeout ]; then
            stop
            return 1
        fi
        if [ $((SECONDS - started)) -ge "$timeout" ]; then
            echo "boot: no result within $timeout seconds" >"$share/out/failed"
            return 2
        fi
        answer_press
        sleep 0.2
    done
    [ -f "$share/out/session.log" ] || return 1
    echo "boot: the guest stopped before its session ended" >"$share/out/failed"
    return 2
}

for attempt in 1 2; do
    result=0
    boot || result=$?
    [ $result = 1 ] || exit 0
    echo "boot: $(basename "$share"): the guest did not reach its session within $start_timeout s (try $attempt)"
    mv "$share/out/console.log" "$share/console-try-$attempt.log" 2>/dev/null || true
done
echo "boot: the guest did not start" >"$share/out/failed"
