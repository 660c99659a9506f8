#!/usr/bin/env bash
# The arm64 package that `make package ARCH=arm64` cross-builds, checked on this amd64 machine
# against the amd64 build BUILD (configured for /usr): the same files and dependencies (by
# package name), the package checks, and its programs, run under qemu-user, doing what the amd64
# programs do: the same --version, exactly the same bytes from lumaret-convert for pages in every
# mode, and the arm64 proxy on a pseudo-terminal serving a page from a local server on
# 127.0.0.1 to the amd64 lumaret-probe under both protocols.
# Usage: arm64_test.sh BUILD ARM64_PACKAGE_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
data=$here/../data
sample=$here/../../config/Lumaret.ini.sample
build=$(cd "$1" && pwd)
armbuild=$(cd "$2" && pwd)
qemu=/usr/bin/qemu-aarch64-static
scratch=$(mktemp -d)
server='' proxy=''
stop() { if [ -n "$1" ] && kill "$1" 2>/dev/null; then wait "$1" 2>/dev/null || true; fi; }
# The script's own status stays: the server's end by SIGTERM is not the test's.
cleanup() {
  local status=$?
  stop "$proxy"
  stop "$server"
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
checks=0
passed() { checks=$((checks + 1)); }

debs=("$armbuild"/lumaret_*_arm64.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "not one arm64 package in $armbuild: ${debs[*]}"
deb=${debs[0]}
cpack -G DEB -B "$scratch/amd64" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
amd=$(ls "$scratch"/amd64/lumaret_*.deb)

# The package: arm64, the amd64 package's version, files and dependencies.
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
[ "$(dpkg-deb -f "$deb" Version)" = "$(dpkg-deb -f "$amd" Version)" ] || fail "the versions differ"
files() { dpkg-deb -c "$1" | awk '{print $6}' | sort; }
diff <(files "$amd") <(files "$deb") >"$scratch/files.diff" || fail "the files differ: $(cat "$scratch/files.diff")"
names() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/([^)]*)//; s/ //g' | sort; }
diff <(names "$amd") <(names "$deb") >"$scratch/depends.diff" ||
  fail "the dependencies differ: $(cat "$scratch/depends.diff")"
"$here/check_package.sh" "$deb" || fail "the package checks"
passed

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# Debian 12's qemu-user cannot start Qt's child processes as they are (see qemu_no_pidfd.c).
aarch64-linux-gnu-gcc -shared -fPIC -O2 -o "$scratch/qemu_no_pidfd.so" "$here/qemu_no_pidfd.c" -ldl ||
  fail "cannot build qemu_no_pidfd.so"
arm64() { "$qemu" -E "LD_PRELOAD=$scratch/qemu_no_pidfd.so" "$@"; }
bin=$root/usr/bin
for program in lumaret lumaret-probe lumaret-convert; do
  kind=$(file -b "$bin/$program")
  grep -q 'ELF 64-bit LSB pie executable, ARM aarch64' <<< "$kind" || fail "$program is $kind"
  [ "$(arm64 "$bin/$program" --version)" = "$("$build/bin/$program" --version)" ] ||
    fail "$program --version: $(arm64 "$bin/$program" --version 2>&1)"
done
passed

# lumaret-convert, page by page and mode by mode: exactly the amd64 bytes, and the same status.
settings=$scratch/settings
mkdir "$settings"
printf '' >"$settings/plain.ini"
printf '[convert]\nreading=on\n' >"$settings/reading.ini"
printf '[convert]\nlean=on\n' >"$settings/lean.ini"
printf '[convert]\narticle=on\n' >"$settings/article.ini"
printf '[convert]\nreading=on\ncharset=ascii\ncontinuation=on\n' >"$settings/parts.ini"
cp "$sample" "$settings/sample.ini"
pages=(
  "text/html; charset=utf-8|$data/letters.html"
  "text/html|$data/article-page.html"
  "text/html|$data/article-index.html"
  "text/html|$data/continuation/long-article.html"
  "text/plain; charset=utf-8|$data/notes.txt"
  "image/jpeg|$data/pictures/wide-480x300.jpg"
)
for entry in "${pages[@]}"; do
  type=${entry%%|*} page=${entry#*|}
  for ini in "$settings"/*.ini; do
    for part in '' 2; do
      case "$part:${ini##*/}:$type" in
        :*) ;;
        2:parts.ini:text/*) ;;
        *) continue ;;
      esac
      args=(--content-type "$type" --url http://127.0.0.1/page --settings "$ini" ${part:+--part "$part"})
      what="${page##*/} with ${ini##*/}${part:+ part $part}"
      status=0
      "$build/bin/lumaret-convert" "${args[@]}" "$page" >"$scratch/amd64.out" 2>"$scratch/amd64.err" || status=$?
      armstatus=0
      arm64 "$bin/lumaret-convert" "${args[@]}" "$page" >"$scratch/arm64.out" 2>"$scratch/arm64.err" ||
        armstatus=$?
      [ "$status" = "$armstatus" ] || fail "$what: exit $armstatus, not $status: $(cat "$scratch/arm64.err")"
      cmp -s "$scratch/amd64.out" "$scratch/arm64.out" || fail "$what: the arm64 bytes differ"
      cmp -s "$scratch/amd64.err" "$scratch/arm64.err" || fail "$what: the arm64 log differs"
      [ -s "$scratch/arm64.out" ] || [ "$status" != 0 ] || fail "$what: nothing printed"
      passed
    done
  done
done

# The arm64 proxy on a pty:PATH line, fetching from a local server with the real wget: under
# each protocol the amd64 probe gets the page lumaret-convert makes of it.
"$data/../support/http_server.py" "$data" >"$scratch/port" 2>"$scratch/server.log" &
server=$!
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(head -n1 "$scratch/port")
[ -n "$port" ] || fail "the local server gave no port: $(cat "$scratch/server.log")"
url=http://127.0.0.1:$port/article-page.html
# Short links are made by the proxy's pipeline alone, which lumaret-convert does not run.
sed 's/^short_links=on$/short_links=off/' "$sample" >"$scratch/proxy.ini"
"$build/bin/lumaret-convert" --content-type text/html --url "$url" --settings "$scratch/proxy.ini" \
  "$data/article-page.html" >"$scratch/expected" 2>/dev/null && [ -s "$scratch/expected" ] ||
  fail "lumaret-convert made nothing of article-page.html"
for protocol in 1.9 1.1; do
  run=$scratch/run-$protocol
  mkdir -p "$run/work"
  printf '1\r\n/usr/bin/wget\r\n/usr/bin/convert\r\n%s/work/\r\n%s\r\n' "$run" "$protocol" >"$run/ConfigB2.ini"
  cp "$scratch/proxy.ini" "$run/Lumaret.ini"
  : >"$run/log"
  env -i PATH=/usr/bin:/bin HOME="$run" "$qemu" -E "LD_PRELOAD=$scratch/qemu_no_pidfd.so" \
    "$bin/lumaret" --console --device "pty:$run/line" --config "$run/ConfigB2.ini" >"$run/log" 2>&1 &
  proxy=$!
  for _ in $(seq 300); do
    grep -q '^LINE: ' "$run/log" && break
    kill -0 "$proxy" 2>/dev/null || fail "the arm64 proxy ended: $(cat "$run/log")"
    sleep 0.1
  done
  grep -q '^LINE: ' "$run/log" || fail "the arm64 proxy gave no LINE line: $(cat "$run/log")"
  "$build/bin/lumaret-probe" --protocol "$protocol" --device "$run/line" --timeout 60 \
    -o "$run/document" "GET URL $url" 2>"$run/probe.log" ||
    fail "protocol $protocol: the probe ended with $?: $(cat "$run/probe.log") $(cat "$run/log")"
  cmp -s "$scratch/expected" "$run/document" ||
    fail "protocol $protocol: the page served is not the page converted: $(cat "$run/log")"
  grep -q "^ABSOLUTE URL: $url\$" "$run/log" || fail "protocol $protocol: $(cat "$run/log")"
  kill "$proxy"
  wait "$proxy" || fail "the arm64 proxy ended with $? on SIGTERM"
  proxy=
  passed
done
echo "arm64: the package and its programs under qemu-user match the amd64 build ($checks checks)"
