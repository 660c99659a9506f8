#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR) and checks what a user gets: the programs,
# their manual pages, the desktop entry and icons, the samples, the system-wide configuration
# and the service unit; then runs the installed proxy with the installed configuration and an
# empty home folder.
# Usage: install_test.sh BUILD_DIR PREFIX SYSCONFDIR UNITDIR
set -euo pipefail
build=$1 prefix=$2 sysconf=$3 unitdir=$4
scratch=$(mktemp -d)
proxy=
cleanup() {
  [ -n "$proxy" ] && kill "$proxy" 2>/dev/null && wait "$proxy" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$scratch/root
DESTDIR=$root cmake --install "$build" >/dev/null
bin=$root$prefix/bin
share=$root$prefix/share
for f in "$bin/lumaret" "$bin/lumaret-probe" "$bin/lumaret-convert" \
         "$share/man/man1/lumaret.1.gz" "$share/man/man1/lumaret-probe.1.gz" \
         "$share/man/man1/lumaret-convert.1.gz" "$share/applications/lumaret.desktop" \
         "$share/icons/hicolor/16x16/apps/lumaret.png" "$share/icons/hicolor/48x48/apps/lumaret.png" \
         "$share/doc/lumaret/examples/ConfigB2.ini.sample" \
         "$share/doc/lumaret/examples/Lumaret.ini.sample" \
         "$root$sysconf/lumaret/ConfigB2.ini" "$root$sysconf/lumaret/Lumaret.ini" \
         "$root$unitdir/lumaret@.service"; do
  [ -f "$f" ] || fail "not installed: ${f#"$root"}"
done

# The icons are the sizes their folders say.
for size in 16 48; do
  shape=$(/usr/bin/identify -format '%m %wx%h' "$share/icons/hicolor/${size}x${size}/apps/lumaret.png")
  [ "$shape" = "PNG ${size}x${size}" ] || fail "the ${size}x${size} icon is $shape"
done

desktop-file-validate "$share/applications/lumaret.desktop" || fail "desktop entry"

# Manual pages: no warnings from the formatter, and every option of --help is described.
for program in lumaret lumaret-probe lumaret-convert; do
  page=$scratch/$program.1
  gzip -dc "$share/man/man1/$program.1.gz" > "$page"
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "$program.1: $warnings"
  [ -z "$warnings" ] || fail "$program.1: $warnings"
  help=$("$bin/$program" --help) || fail "$program --help exits with $?"
  version=$("$bin/$program" --version) || fail "$program --version exits with $?"
  grep -qx "$program (Lumaret) [0-9][0-9.]*" <<< "$version" || fail "$program --version: $version"
  text=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/.\x08//g')
  for option in $(grep -oE '^ +(-[a-z], )?--?[a-z][a-z-]*' <<< "$help" | grep -oE -- '--?[a-z][a-z-]*'); do
    grep -q -- "$option" <<< "$text" || fail "$program.1 does not describe $option"
  done
done

# The unit, as systemd reads it, pointed at the scratch root's program.
if command -v systemd-analyze >/dev/null; then
  mkdir "$scratch/unit"
  sed "s|$prefix/bin/lumaret|$bin/lumaret|" "$root$unitdir/lumaret@.service" > "$scratch/unit/lumaret@.service"
  systemd-analyze verify --man=no "$scratch/unit/lumaret@.service" || fail "systemd-analyze verify"
  # An instance for a port and one for an adapter's lasting link: as confined as ever (an
  # exposure of 1.9 at most), and never restarted for an invalid protocol line.
  grep -qx 'RestartPreventExitStatus=2' "$scratch/unit/lumaret@.service" ||
    fail "the unit restarts on an invalid protocol line"
  for instance in ttyUSB0 "$(systemd-escape serial/by-id/usb-Maker_Adapter_A1-if00-port0)"; do
    cp "$scratch/unit/lumaret@.service" "$scratch/unit/lumaret@$instance.service"
    systemd-analyze verify --man=no "$scratch/unit/lumaret@$instance.service" ||
      fail "systemd-analyze verify lumaret@$instance"
    systemd-analyze security --offline=true --threshold=19 "$scratch/unit/lumaret@$instance.service" \
      >/dev/null 2>&1 || fail "lumaret@$instance is exposed beyond 1.9"
  done
fi

# The installed configuration as it stands, for a user with an empty home folder and no runtime
# folder: the work folder is made in the cache folder, and the proxy serves.
home=$scratch/home
mkdir "$home"
log=$scratch/log
env -i PATH=/usr/bin:/bin HOME="$home" "$bin/lumaret" --console --device pty \
  --config "$root$sysconf/lumaret/ConfigB2.ini" > "$log" 2>&1 &
proxy=$!
for _ in $(seq 100); do
  grep -q '^LINE: ' "$log" && break
  kill -0 "$proxy" 2>/dev/null || fail "the proxy ended: $(cat "$log")"
  sleep 0.1
done
grep -q '^LINE: ' "$log" || fail "no LINE line: $(cat "$log")"
folder=$(sed -n 's/^WORK FOLDER: \(.*\) (created)$/\1/p' "$log")
case "$folder" in
  "$home/.cache/lumaret/pty-$proxy/") ;;
  *) fail "work folder \"$folder\": $(cat "$log")" ;;
esac
[ -d "$folder" ] || fail "$folder was not made"
if grep -q '^WARNING: ' "$log"; then fail "warnings: $(cat "$log")"; fi
kill "$proxy"
wait "$proxy" || fail "the proxy ended with $? on SIGTERM"
proxy=
[ -z "$(ls -A "$home/.cache/lumaret")" ] || fail "the pty work folder outlived the proxy: $(ls "$home/.cache/lumaret")"

# The Debian package of this build, as lintian and hardening-check judge it (check_package.sh).
# Only a build for /usr makes the package `make package` makes; another prefix would put files
# in /usr/local, which no package may.
if [ "$prefix" = /usr ]; then
  cpack -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$scratch/cpack.log")"
  deb=$(ls "$scratch"/package/lumaret_*.deb)
  contents=$(dpkg-deb -c "$deb")
  for f in copyright changelog.Debian.gz; do
    grep -q " \./usr/share/doc/lumaret/$f\$" <<< "$contents" || fail "no $f in the package"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  [ "$(grep -o 'libgumbo1' <<< "$depends" | wc -l)" = 1 ] || fail "libgumbo1 not once in: $depends"
  "$(dirname "$0")/check_package.sh" "$deb" || fail "the package checks"
  echo "the package has its copyright file and changelog, and passes lintian and hardening-check"
else
  echo "the package and lintian are checked in a build for /usr only; this one is for $prefix"
fi
echo "installed layout, manual pages, desktop entry, unit and configuration are fine"
