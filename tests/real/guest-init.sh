#!/bin/sh
# The guest's first process: mounts the folder the host shares and hands over
# to the session script there, so the image need not change with the tests.
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
modprobe 9pnet_virtio
modprobe 9p
mkdir -p /share
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /share
exec /bin/bash /share/session.sh
