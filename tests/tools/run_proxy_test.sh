#!/usr/bin/env bash
# make run (tools/run-proxy) writes its two files anew, but never through a link or into what is
# not a regular file of the user's own: then it refuses, names the file and starts nothing. A
# stand-in lumaret records that it was started.
# Usage: run_proxy_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$scratch/build
run=$build/run
mkdir -p "$build/bin"
printf '#!/bin/sh\necho "$@" > "%s/started"\n' "$scratch" > "$build/bin/lumaret"
chmod +x "$build/bin/lumaret"
mine=$scratch/my-settings.ini
echo "; my own" > "$mine"

# Each case: a name, then what stands in the file's place.
plant() {
  local name=$1 file=$2
  rm -rf "$file"
  case $name in
    link) ln -s "$mine" "$file" ;;
    dangling-link) ln -s "$scratch/nothing" "$file" ;;
    folder) mkdir "$file" ;;
    fifo) mkfifo "$file" ;;
    other-user) echo "; theirs" > "$file" && chown 65534 "$file" ;;
  esac
}
cases="link dangling-link folder fifo"
[ "$(id -u)" = 0 ] && cases="$cases other-user"
for file in ConfigB2.ini Lumaret.ini; do
  for name in $cases; do
    rm -rf "$run" "$scratch/started" && mkdir -p "$run"
    plant "$name" "$run/$file"
    if "$source/tools/run-proxy" "$build" 1.9 2> "$scratch/err"; then
      fail "$file as $name: started"
    fi
    grep -q "run-proxy: $run/$file is a link or not a regular file of your own" "$scratch/err" ||
      fail "$file as $name: $(cat "$scratch/err")"
    grep -q -- "--config YOUR/ConfigB2.ini --device pty" "$scratch/err" ||
      fail "$file as $name: no command for the user's own files"
    [ ! -e "$scratch/started" ] || fail "$file as $name: lumaret was started"
    [ ! -e "$scratch/nothing" ] || fail "$file as $name: written through the link"
    [ "$(cat "$mine")" = "; my own" ] || fail "$file as $name: the user's own file was changed"
  done
done

# Files of the user's own are written anew, and the proxy starts.
rm -rf "$run" && mkdir -p "$run"
echo stale > "$run/ConfigB2.ini" && echo stale > "$run/Lumaret.ini"
"$source/tools/run-proxy" "$build" 1.1 2> "$scratch/err" || fail "refused: $(cat "$scratch/err")"
grep -q "^1.1" "$run/ConfigB2.ini" || fail "ConfigB2.ini not written"
grep -q "^continuation=on" "$run/Lumaret.ini" || fail "Lumaret.ini not written"
[ "$(cat "$scratch/started")" = "--config $run/ConfigB2.ini --device pty" ] || fail "not started"
[ -z "$(find "$run" -maxdepth 1 -name '*.ini.*')" ] || fail "a temporary file was left"
echo "run-proxy: every case passed"
