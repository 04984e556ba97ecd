#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks that the programs and
# the man page arrive and that the page renders without a warning.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Every front end that was built is installed; the terminal and headless
# viewers are always built.
for program in zrkview zrkview-headless; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
done
for program in zrkview-sdl zrkview-export; do
  if [ -n "$(find "$build/src" -type f -name "$program" -perm -u+x)" ]; then
    [ -x "$prefix/bin/$program" ] || fail "bin/$program built but not installed"
  fi
done
usage=$("$prefix/bin/zrkview-headless" -h 2>&1 || true)
grep -q USAGE <<<"$usage" || fail "the installed zrkview-headless does not run: $usage"
[ -f "$prefix/share/doc/zrkview/README.md" ] || fail "README missing from the doc directory"

man1=$prefix/share/man/man1
[ -f "$man1/zrkview.1" ] || fail "man1/zrkview.1 missing"
for page in zrkview zrkview-sdl zrkview-headless zrkview-export; do
  [ -e "$man1/$page.1" ] || fail "man1/$page.1 missing"
  out=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$man1/$page.1" 2>"$prefix/man.err") || fail "man -l $page.1 failed"
  [ -s "$prefix/man.err" ] && fail "man -l $page.1 warns: $(cat "$prefix/man.err")"
  grep -q 'zrkview-export' <<<"$out" || fail "man -l $page.1 does not render the page"
done
echo "install test: ok"
