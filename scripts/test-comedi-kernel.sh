#!/usr/bin/env bash
# The Comedi backend on the kernel's own driver: builds the kernel tests (tests/kernel/) on the
# real comedilib, boots Debian's kernel in QEMU with comedi and comedi_test loaded, runs the tests
# inside from a busybox initramfs and fails on any failure or timeout.
#
# Needs: the packages of `scripts/setup-debian.sh comedi-kernel` (QEMU, busybox) and apt's
# package lists, from which the kernel package that linux-image-amd64 depends on is downloaded
# (about 71 MB, kept in the build folder for the next run). No root, no KVM.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${BUILD_DIR:-$root/build}"
work="$build_dir/comedi-kernel"
timeout_s="${NULBASE_KERNEL_TIMEOUT:-420}"

fail() {
  echo "test-comedi-kernel.sh: $*" >&2
  exit 1
}

bash "$root/scripts/setup-debian.sh" comedi-kernel

command -v qemu-system-x86_64 >/dev/null 2>&1 ||
  fail "cannot run: qemu-system-x86_64 is missing (Debian package qemu-system-x86)."
busybox="$(command -v busybox || true)"
[ -n "$busybox" ] || fail "cannot run: busybox is missing (Debian package busybox-static)."
if ldd "$busybox" >/dev/null 2>&1; then
  fail "cannot run: $busybox is not the static busybox (Debian package busybox-static)."
fi

# The tests, on the real comedilib.
cmake -S "$root" -B "$build_dir" -G Ninja -DBUILD_TESTING=ON >/dev/null
grep -q '^COMEDILIB_FOUND:INTERNAL=1' "$build_dir/CMakeCache.txt" ||
  fail "cannot run: this build has no comedilib (Debian package libcomedi-dev)."
cmake --build "$build_dir" --target comedi_kernel_tests comedi_kernel_window_tests
tests="$build_dir/tests/kernel/comedi_kernel_tests"
window_tests="$build_dir/tests/kernel/comedi_kernel_window_tests"

# Debian's kernel, unpacked once.
mkdir -p "$work"
package="$(apt-cache depends linux-image-amd64 2>/dev/null |
  awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
[ -n "$package" ] ||
  fail "cannot run: apt does not know which kernel package linux-image-amd64 depends on (run apt-get update)."
kernel_dir="$work/$package"
if [ ! -d "$kernel_dir" ]; then
  rm -rf "$work/download" "$work/unpack" "$kernel_dir.part"
  mkdir -p "$work/download"
  (cd "$work/download" && apt-get download "$package") ||
    fail "cannot run: the kernel package $package could not be downloaded (see apt-get's reason above)."
  dpkg -x "$work"/download/"$package"_*.deb "$work/unpack"
  # Only the kernel and the two modules are needed; the rest is half a gigabyte.
  mkdir -p "$kernel_dir.part/boot" "$kernel_dir.part/comedi"
  mv "$work"/unpack/boot/vmlinuz-* "$kernel_dir.part/boot/"
  find "$work/unpack/lib/modules" \( -name comedi.ko -o -name comedi_test.ko \) \
    -exec mv {} "$kernel_dir.part/comedi/" \;
  mv "$kernel_dir.part" "$kernel_dir"
  rm -rf "$work/download" "$work/unpack"
fi
vmlinuz="$(ls "$kernel_dir"/boot/vmlinuz-* | head -1)"
modules="$kernel_dir/comedi"
[ -f "$modules/comedi.ko" ] && [ -f "$modules/comedi_test.ko" ] ||
  fail "cannot run: $package has no comedi.ko and comedi_test.ko."

# The initramfs: busybox, the two modules, the tests with every library they load, Qt's
# offscreen platform and a font for the window.
tree="$work/initramfs"
rm -rf "$tree"
mkdir -p "$tree"/{bin,dev,proc,sys,tmp,modules,nulbase}
cp "$busybox" "$tree/bin/busybox"
for applet in sh mount insmod rmmod ls cat echo poweroff mkdir env; do
  ln -s busybox "$tree/bin/$applet"
done
cp "$modules/comedi.ko" "$modules/comedi_test.ko" "$tree/modules/"
cp "$tests" "$window_tests" "$tree/nulbase/"
comedi_config="$(command -v comedi_config || echo /usr/sbin/comedi_config)"
[ -x "$comedi_config" ] || fail "cannot run: comedi_config is missing (Debian package libcomedi0)."
cp "$comedi_config" "$tree/bin/comedi_config"
plugin="$(find /usr/lib -path '*/qt6/plugins/platforms/libqoffscreen.so' | head -1)"
[ -n "$plugin" ] || fail "cannot run: Qt's offscreen platform plugin is missing (qt6-base-dev)."
mkdir -p "$tree$(dirname "$plugin")"
cp "$plugin" "$tree$plugin"
for binary in "$tests" "$window_tests" "$plugin" "$comedi_config"; do
  ldd "$binary" | awk '/=> \// { print $3 } /^\t\/lib/ { print $1 }' | while read -r lib; do
    mkdir -p "$tree$(dirname "$lib")"
    cp -L "$lib" "$tree$lib"
  done
done
mkdir -p "$tree/etc" "$tree/usr/share/fonts/truetype"
cp -rL /etc/fonts "$tree/etc/fonts"
cp -r /usr/share/fonts/truetype/dejavu "$tree/usr/share/fonts/truetype/" ||
  fail "cannot run: the DejaVu fonts are missing (fonts-dejavu-core)."
# A sanitizer build's options reach the tests inside, with CI's suppressions.
mkdir -p "$tree$root/.ci"
cp "$root/.ci/lsan.supp" "$tree$root/.ci/"
for option in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  if [ -n "${!option:-}" ]; then
    printf "export %s='%s'\n" "$option" "${!option}"
  fi
done >"$tree/sanitizer-options"
cat >"$tree/init" <<'INIT'
#!/bin/sh
. /sanitizer-options
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mkdir -m 700 /tmp/runtime
export HOME=/tmp TMPDIR=/tmp XDG_RUNTIME_DIR=/tmp/runtime
stage() {
  name="$1"
  shift
  "$@"
  echo "NULBASE-STAGE $name rc=$?"
}
echo "NULBASE-BOOTED $(cat /proc/uptime)"
# With legacy minors /dev/comedi0 to 3 wait for comedi_config; comedi_test takes the next file.
insmod /modules/comedi.ko comedi_num_legacy_minors=4
insmod /modules/comedi_test.ko
echo "measured: device files with comedi_num_legacy_minors=4:" /dev/comedi?
cat /proc/comedi
stage board env NULBASE_KERNEL_DEVICE=4 NULBASE_KERNEL_UNATTACHED=0,1,2,3 \
  /nulbase/comedi_kernel_tests --gtest_color=no
rmmod comedi_test
rmmod comedi
# Without them, comedi_test attaches itself as /dev/comedi0.
insmod /modules/comedi.ko
insmod /modules/comedi_test.ko
echo "measured: device files without legacy minors:" /dev/comedi?
stage device0 env NULBASE_KERNEL_DEVICE=0 /nulbase/comedi_kernel_tests --gtest_color=no \
  --gtest_filter='KernelBoard.TheBoardIsTheDriversComediTest:KernelBoard.ADeviceFile*'
stage window env NULBASE_KERNEL_DEVICE=0 QT_QPA_PLATFORM=offscreen \
  /nulbase/comedi_kernel_window_tests --gtest_color=no
rmmod comedi_test
rmmod comedi
# By hand, as for a board that does not attach itself: legacy minors, then comedi_config.
insmod /modules/comedi.ko comedi_num_legacy_minors=4
insmod /modules/comedi_test.ko noauto=1
comedi_config /dev/comedi0 comedi_test 1000000,100000
echo "measured: after comedi_config /dev/comedi0:"
cat /proc/comedi
stage configured env NULBASE_KERNEL_DEVICE=0 NULBASE_KERNEL_UNATTACHED=1,2,3 \
  /nulbase/comedi_kernel_tests --gtest_color=no \
  --gtest_filter='KernelBoard.TheBoardIsTheDriversComediTest:KernelBoard.ADeviceFile*'
echo "NULBASE-END $(cat /proc/uptime)"
poweroff -f
INIT
chmod +x "$tree/init"
(cd "$tree" && find . | "$busybox" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"
rm -rf "$tree"

# Emulated, not KVM: these machines offer the guest no virtualisation. The serial console is the
# tests' output; each stage ends in a line with its status.
log="$work/console.log"
echo "Booting $package in QEMU (timeout ${timeout_s} s); console in $log"
status=0
timeout -k 10 "$timeout_s" qemu-system-x86_64 -accel tcg,thread=multi -cpu max -smp 2 -m 2G \
  -nographic -no-reboot -kernel "$vmlinuz" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 quiet panic=-1" </dev/null 2>&1 | tr -d '\r' >"$log" || status=$?
cat "$log"
rm -f "$work/initramfs.cpio"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  fail "the virtual machine did not finish within $timeout_s s (NULBASE_KERNEL_TIMEOUT)."
fi
[ "$status" -eq 0 ] || fail "QEMU ended with status $status."
grep -q 'NULBASE-BOOTED' "$log" || fail "the kernel did not reach the initramfs's init."
grep -q '^NULBASE-END' "$log" || fail "the tests in the virtual machine did not run to the end."
failed=0
for name in board device0 window configured; do
  line="$(grep "^NULBASE-STAGE $name rc=" "$log" || true)"
  if [ "$line" != "NULBASE-STAGE $name rc=0" ]; then
    echo "test-comedi-kernel.sh: the $name tests failed (${line:-no result})" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "test-comedi-kernel.sh: every test passed on $package's comedi_test"
