#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs a build into a temporary prefix, as the README does, and checks
# that the programs arrive stripped, the man pages gzipped and rendering
# without a warning, the thumbnailer runs as a file manager runs it; then
# makes the Debian package and has lintian find no error in it.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --strip --prefix "$prefix" >/dev/null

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
for program in "$prefix"/bin/*; do
  file "$program" | grep -q ', stripped' || fail "$program is not stripped"
done
usage=$("$prefix/bin/zrkview-headless" -h 2>&1 || true)
grep -q USAGE <<<"$usage" || fail "the installed zrkview-headless does not run: $usage"
for doc in README.md copyright changelog.gz docs/usage.md docs/window-sample.png; do
  [ -f "$prefix/share/doc/zrkview/$doc" ] || fail "$doc missing from the doc directory"
done

man1=$prefix/share/man/man1
for page in zrkview zrkview-sdl zrkview-headless zrkview-export; do
  [ -e "$man1/$page.1.gz" ] || fail "man1/$page.1.gz missing"
  out=$(MANPAGER=cat MANWIDTH=80 man --warnings -l "$man1/$page.1.gz" 2>"$prefix/man.err") || fail "man -l $page.1.gz failed"
  [ -s "$prefix/man.err" ] && fail "man -l $page.1.gz warns: $(cat "$prefix/man.err")"
  grep -q 'zrkview-export' <<<"$out" || fail "man -l $page.1.gz does not render the page"
done

# The thumbnailer's Exec line as a file manager runs it: %s the size, %i
# the picture's path, %o the PNG to write; the program found through PATH.
if [ -x "$prefix/bin/zrkview-export" ]; then
  thumbnailer=$prefix/share/thumbnailers/zrkview.thumbnailer
  [ -f "$thumbnailer" ] || fail "no thumbnailer installed"
  [ -f "$prefix/share/mime/packages/zrkview.xml" ] || fail "no mime type installed"
  grep -q '^MimeType=text/x-ansi-art;' "$thumbnailer" || fail "the thumbnailer takes no ANSI art"
  exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
  mkdir "$prefix/art dir"
  printf '\033[1;33;44mA yellow A on blue\r\n\033[0m-- a thumbnail --' >"$prefix/art dir/picture.ans"
  read -r -a words <<<"$exec_line"
  argv=()
  for w in "${words[@]}"; do
    case $w in
      %s) argv+=(128) ;;
      %i) argv+=("$prefix/art dir/picture.ans") ;;
      %o) argv+=("$prefix/thumb.png") ;;
      *) argv+=("$w") ;;
    esac
  done
  PATH="$prefix/bin:$PATH" "${argv[@]}" || fail "the thumbnailer's command failed: ${argv[*]}"
  file "$prefix/thumb.png" | grep -q 'PNG image data, 128 x 6,' || fail "not a 128-pixel thumbnail: $(file "$prefix/thumb.png")"
  if command -v update-mime-database >/dev/null; then
    mime=$prefix/mime
    mkdir -p "$mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$prefix/share/mime/packages/zrkview.xml" "$mime/packages/"
    update-mime-database "$mime" 2>/dev/null || fail "update-mime-database rejects the mime type"
    for ext in ans asc diz; do
      grep -q "^50:text/x-ansi-art:\*\.$ext\$\|^55:text/x-ansi-art:\*\.$ext\$" "$mime/globs2" || fail "*.$ext is not ANSI art"
    done
  fi
fi

# The Debian package, made in a directory of its own.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps test)"
(cd "$build" && cpack -G DEB -B "$prefix/deb" >"$prefix/cpack.log" 2>&1) || fail "cpack failed: $(cat "$prefix/cpack.log")"
deb=$(ls "$prefix"/deb/*.deb)
lintian --fail-on error --tag-display-limit 0 "$deb" >"$prefix/lintian.out" 2>&1 ||
  fail "lintian: $(grep -v '^running with root' "$prefix/lintian.out")"
echo "install test: ok"
