#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it the way Debian
# checks packages, without installing it:
#
#   scripts/check_package.sh [BUILD_DIR]      (default: build/)
#
# - cpack -G DEB gives orvilex_<version>_<arch>.deb, section hamradio, with the
#   library dependencies dpkg-shlibdeps found;
# - lintian reports no error and no warning;
# - unpacked with dpkg-deb -x into a temporary folder, the programs there tell
#   their version and decode the sample log to the same bytes as the build;
# - both manual pages render with man -l without a warning, and name every
#   command and option that the programs' --help lists;
# - the desktop entry, the AppStream metainfo and the MIME type of KISS logs
#   pass desktop-file-validate, appstreamcli validate and update-mime-database.
set -euo pipefail
source "$(dirname "$0")/common.sh"

build="$(cd "${1:-$ORVILEX_ROOT/build}" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/orvilex_${version}_$(dpkg --print-architecture).deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package check: $*" >&2
  exit 1
}

# Runs "$@" and fails with its output when it says anything on stderr or fails.
quiet() {
  local what="$1"
  shift
  if ! "$@" >"$work/out" 2>"$work/err" || [ -s "$work/err" ]; then
    cat "$work/out" "$work/err" >&2
    fail "$what"
  fi
}

echo "building $(basename "$deb")"
rm -f "$build"/orvilex_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "cpack did not write $deb"

section="$(dpkg-deb -f "$deb" Section)"
[ "$section" = hamradio ] || fail "section is \"$section\", not hamradio"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
  [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

echo "lintian"
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1; then
  cat "$work/lintian" >&2
  fail "lintian found errors or warnings"
fi
grep -E '^[EWI]: ' "$work/lintian" || true

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in orvilex orvilex-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "no /usr/bin/$program in the package"
  said="$("$root/usr/bin/$program" --version)"
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\""
done

echo "decoding the samples with the unpacked orvilex-cli"
for sample in davezo_pass.kss davezo_satnogs.csv; do
  packaged="$root/usr/share/doc/orvilex/examples/$sample"
  cmp -s "$packaged" "$ORVILEX_ROOT/examples/$sample" || fail "the packaged $sample differs"
  for command in "csv -o -" raw; do
    name="${command%% *}"
    # shellcheck disable=SC2086 # the command and its options, split on purpose
    LC_ALL=C "$root/usr/bin/orvilex-cli" $command "$packaged" >"$work/packaged.$name" 2>"$work/err" ||
      { cat "$work/err" >&2; fail "the unpacked orvilex-cli $name $sample failed"; }
    # shellcheck disable=SC2086
    LC_ALL=C "$build/bin/orvilex-cli" $command "$packaged" >"$work/built.$name" 2>/dev/null ||
      fail "$build/bin/orvilex-cli $name $sample failed"
    cmp -s "$work/packaged.$name" "$work/built.$name" ||
      fail "the unpacked orvilex-cli $name $sample writes other bytes than the build"
  done
  records="$(($(wc -l <"$work/packaged.csv") - 1))"
  [ "$records" -gt 0 ] || fail "$sample decoded to no records"
  echo "  $sample: $records records, the same bytes as the build"
done

echo "manual pages"
for program in orvilex orvilex-cli; do
  page="$root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "no manual page $program.1.gz"
  # As lintian renders them: any message from groff is a fault in the page.
  quiet "$program.1 does not render cleanly" \
    env LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page"
  # One paragraph a line, so no name is broken across lines.
  LC_ALL=C.UTF-8 MANWIDTH=2000 man -l "$page" 2>/dev/null | col -bx >"$work/$program.txt"
  "$root/usr/bin/$program" --help >"$work/$program.help"
  for name in $(grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' "$work/$program.help" | grep -oE -- '--?[a-z-]+' | sort -u) \
    $(sed -n "s/^ *\(Usage: *\)\{0,1\}$program \([a-z]\{1,\}\) .*/\2/p" "$work/$program.help" | sort -u); do
    grep -qE -- "(^|[^a-z-])$name([^a-z-]|\$)" "$work/$program.txt" ||
      fail "$program.1 does not mention \"$name\" from $program --help"
  done
done

echo "desktop entry, AppStream metainfo, MIME type"
desktop="$root/usr/share/applications/orvilex.desktop"
quiet "desktop-file-validate" desktop-file-validate "$desktop"
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
  quiet "appstreamcli validate $(basename "$metainfo")" \
    appstreamcli validate --no-net --strict --pedantic --no-color "$metainfo"
done
mkdir -p "$work/mime/packages"
cp "$root"/usr/share/mime/packages/*.xml "$work/mime/packages/"
quiet "update-mime-database" env XDG_DATA_DIRS="$work" update-mime-database "$work/mime"
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
  grep -q "^$type:\*\.kss$" "$work/mime/globs" || fail "no *.kss glob for $type"
done
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg"
echo "package check passed: $deb"
