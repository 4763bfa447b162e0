#!/usr/bin/env bash
# The install as a packager and an operator meet it: configures a build whose device root is a
# fresh directory (NMS_DEVICE_ROOT), builds it, installs it with `cmake --install` into a
# DESTDIR and then, from there alone:
# - every program, library, header, man page, completion file and service definition is in
#   place, and no installed program looks for libraries in the build tree;
# - a client built with the installed pkg-config file, headers and library talks to the
#   installed nmsd, and so does the installed nmsctl; the nmsd log has its line about the
#   tuning file, and after a change of the file another one with the old and new signatures;
# - the systemd unit passes `systemd-analyze verify`, the sysusers.d entry makes user and group
#   nmsd and the tmpfiles.d entry the directories with their owners and modes (in the DESTDIR
#   as a root file system; each where the host's systemd supports it).
# Usage: tests/install/install_test.sh [BUILD_DIR]   (default build/install-test). Exits
# non-zero on the first failure, naming it.
set -uo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=${1:-build/install-test}
case "$build" in /*) ;; *) build="$source_dir/$build" ;; esac
root="$build/device-root"
dest="$build/destdir"
prefix=/usr
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8

fail() {
    echo "install test: FAILED: $*" >&2
    exit 1
}
step() { echo "--- $*"; }

step "configure and build with the device root $root"
rm -rf "$root" "$dest"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DNMS_WERROR=ON -DNMS_BUILD_TESTS=OFF \
    -DNMS_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr/local -DNMS_DEVICE_ROOT="$root" \
    >/dev/null || fail "configure"
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || {
    tail -n 30 "$build/build.log"
    fail "build"
}

step "cmake --install into DESTDIR $dest (prefix $prefix)"
DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$build/install.log" ||
    fail "cmake --install"
usr="$dest$prefix"
libdir=$(sed -n 's/^libdir=//p' "$usr"/lib*/pkgconfig/nmsclient.pc 2>/dev/null | head -n 1)
[ -n "$libdir" ] || fail "no pkg-config file nmsclient.pc"
expected=(
    bin/nmsd bin/nmsctl bin/nmstune bin/nmsfx
    "${libdir#"$prefix"/}"/libnmsclient.so "${libdir#"$prefix"/}"/libnpeparamstorage.so
    "${libdir#"$prefix"/}"/libnmsfx.so "${libdir#"$prefix"/}"/pkgconfig/nmsclient.pc
    include/nms-1.0/nms/client/Session.h include/nms-1.0/paramstore/NpeParamCache.h
    include/nms-1.0/effect/dsp/EffectProcessor.h
    share/man/man8/nmsd.8 share/man/man1/nmstune.1 share/man/man1/nmsfx.1
    lib/systemd/system/nmsd.service lib/sysusers.d/nmsd.conf lib/tmpfiles.d/nmsd.conf
    share/nmsd/orb-default.xml
)
for page in docs/man/*.[1-8]; do
    expected+=("share/man/man${page##*.}/$(basename "$page")")
done
for completion in etc/completion/*; do
    [ -e "$completion" ] && expected+=("share/bash-completion/completions/$(basename "$completion")")
done
for file in "${expected[@]}"; do
    [ -f "$usr/$file" ] || fail "not installed: $prefix/$file"
done
for program in nmsd nmsctl nmstune nmsfx; do
    if readelf -d "$usr/bin/$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "$program looks for libraries in the build tree: $(readelf -d "$usr/bin/$program" |
            grep -E 'R(UN)?PATH')"
    fi
    if ldd "$usr/bin/$program" | grep -q 'not found'; then
        fail "$program misses libraries: $(ldd "$usr/bin/$program" | grep 'not found')"
    fi
done
"$usr/bin/nmstune" --version | grep -q '^nmstune ' || fail "installed nmstune --version"

step "a client built with the installed pkg-config file"
export PKG_CONFIG_SYSROOT_DIR="$dest" PKG_CONFIG_LIBDIR="$dest$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs nmsclient) || fail "pkg-config nmsclient"
probe="$build/client_probe"
# shellcheck disable=SC2086  # the flags are words
g++ -std=c++17 -Wall -Werror tests/install/client_probe.cpp -o "$probe" $flags \
    -Wl,-rpath,"$dest$libdir" || fail "building a client with: $flags"

step "the installed nmsd and nmsctl"
log="$build/nmsd.log"
daemon=""
start_nmsd() {
    "$usr/bin/nmsd" 2>"$log" &
    daemon=$!
    for _ in $(seq 100); do
        grep -q "Registered INms vendor service success!" "$log" && return 0
        kill -0 "$daemon" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log"
    fail "the installed nmsd did not start"
}
stop_nmsd() {
    kill -TERM "$daemon" 2>/dev/null
    wait "$daemon" || fail "nmsd did not stop cleanly (exit status $?)"
    daemon=""
}
trap '[ -n "$daemon" ] && kill -KILL "$daemon" 2>/dev/null' EXIT
tuning="$root/vendor/etc/nuvora/orb-default.xml"
[ -f "$tuning" ] || fail "the configured device root has no tuning file"
old=$(md5sum "$tuning" | cut -d' ' -f1)
start_nmsd
"$usr/bin/nmsctl" status >/dev/null || fail "installed nmsctl status"
[ "$("$usr/bin/nmsctl" set ieq_amount 5)" = 5 ] || fail "installed nmsctl set"
"$probe" "$root" | grep -q '^store version [1-9]' || fail "the client built against the install"
stop_nmsd
grep -q "tuning file $tuning (signature $old): the settings are built from it" "$log" ||
    fail "no log line about the first tuning file: $(grep 'tuning file' "$log")"

# A changed tuning file resets the edit, and the log says so with both signatures.
sed -i 's|<ieq-amount value="10"/>|<ieq-amount value="11"/>|' "$tuning"
new=$(md5sum "$tuning" | cut -d' ' -f1)
[ "$new" != "$old" ] || fail "the tuning file did not change"
start_nmsd
amount=$("$usr/bin/nmsctl" get ieq_amount --profile 0) || fail "installed nmsctl get"
stop_nmsd
[ "$amount" = 11 ] || fail "after the tuning file changed, ieq_amount is $amount, not 11"
grep -q "tuning file $tuning changed (signature $new, stored $old): the settings are rebuilt" \
    "$log" || fail "no log line about the changed tuning file: $(grep 'tuning file' "$log")"

step "systemd: unit, sysusers.d, tmpfiles.d"
if command -v systemd-analyze >/dev/null; then
    # The unit as installed, starting the nmsd of the DESTDIR.
    unit="$build/nmsd.service"
    sed "s|^ExecStart=$prefix/bin/nmsd\$|ExecStart=$usr/bin/nmsd|" \
        "$usr/lib/systemd/system/nmsd.service" >"$unit"
    grep -q "^ExecStart=$usr/bin/nmsd\$" "$unit" || fail "the unit does not start $prefix/bin/nmsd"
    systemd-analyze verify "$unit" || fail "systemd-analyze verify nmsd.service"
else
    echo "systemd-analyze not found: the unit is not verified"
fi
sysusers="$usr/lib/sysusers.d/nmsd.conf"
tmpfiles="$usr/lib/tmpfiles.d/nmsd.conf"
if command -v systemd-sysusers >/dev/null; then
    out=$(systemd-sysusers --dry-run "$sysusers" 2>&1) || fail "systemd-sysusers --dry-run: $out"
fi
if command -v systemd-tmpfiles >/dev/null &&
    systemd-tmpfiles --help 2>/dev/null | grep -q -- '--dry-run'; then
    out=$(systemd-tmpfiles --dry-run --create "$tmpfiles" 2>&1) ||
        fail "systemd-tmpfiles --dry-run: $out"
fi
# Both entries applied to the DESTDIR as a root file system: the user and group, then the
# directories owned by them and the tuning file taken from the sample.
if [ "$(id -u)" -eq 0 ] && command -v systemd-sysusers >/dev/null &&
    command -v systemd-tmpfiles >/dev/null; then
    mkdir -p "$dest/etc"
    out=$(systemd-sysusers --root="$dest" "$sysusers" 2>&1) || fail "systemd-sysusers --root: $out"
    uid=$(awk -F: '$1 == "nmsd" { print $3 }' "$dest/etc/passwd")
    gid=$(awk -F: '$1 == "nmsd" { print $3 }' "$dest/etc/group")
    [ -n "$uid" ] && [ -n "$gid" ] || fail "no user and group nmsd after systemd-sysusers"
    rm -rf "${dest:?}$root"
    systemd-tmpfiles --root="$dest" --create "$tmpfiles" || fail "systemd-tmpfiles --create"
    for dir in data/vendor/media dev/socket/hwbinder; do
        got=$(stat -c '%a %u %g' "$dest$root/$dir") || fail "tmpfiles made no $root/$dir"
        [ "$got" = "770 $uid $gid" ] || fail "$root/$dir is '$got', not '770 $uid $gid'"
    done
    cmp -s "$dest$root/vendor/etc/nuvora/orb-default.xml" "$usr/share/nmsd/orb-default.xml" ||
        fail "tmpfiles did not copy the sample tuning file"
    # An existing tuning file is never replaced.
    echo '<!-- the device -->' >>"$dest$root/vendor/etc/nuvora/orb-default.xml"
    systemd-tmpfiles --root="$dest" --create "$tmpfiles" || fail "systemd-tmpfiles again"
    tail -n 1 "$dest$root/vendor/etc/nuvora/orb-default.xml" | grep -q 'the device' ||
        fail "tmpfiles replaced an existing tuning file"
else
    echo "not root: the sysusers.d and tmpfiles.d entries are not applied to the DESTDIR"
fi

echo "install test: ok"
