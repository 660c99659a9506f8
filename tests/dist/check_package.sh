#!/usr/bin/env bash
# Judges a built Debian package as a packager would: lintian finds no error and no warning but
# initial-upload-closes-no-bugs (the package closes no bug of Debian's: it is not uploaded
# there), and every program passes hardening-check. Its control-flow check is left out: it looks
# for x86's IBT and SHSTK marks, which no program linked on Debian 12 carries (its C start files
# lack them) and which an arm64 program cannot carry at all.
# Usage: check_package.sh DEB   (prints what failed on stderr and exits 1)
set -euo pipefail
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: ${deb##*/}: $*" >&2; exit 1; }

lintian "$deb" >"$scratch/lintian.log" 2>&1 || true
findings=$(grep -E '^[EW]: ' "$scratch/lintian.log" | grep -v ' initial-upload-closes-no-bugs ' || true)
[ -z "$findings" ] || fail "lintian: $findings"

dpkg-deb -x "$deb" "$scratch/root"
for program in "$scratch"/root/usr/bin/*; do
  # objdump cannot read another architecture's code; the features checked do not need it.
  hardening-check --quiet --nocfprotection "$program" >"$scratch/hardening.log" 2>/dev/null ||
    fail "hardening-check: $(cat "$scratch/hardening.log")"
done
