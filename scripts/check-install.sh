#!/usr/bin/env bash
# Installs the built program into a temporary prefix and checks what lands there, then
# builds the Debian package and checks its contents and lintian's verdict.
# Needs a finished build in build/ (or $BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "check-install: $*" >&2; failed=1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
    bin/vellumo
    bin/vellumo-gui
    share/applications/vellumo.desktop
    share/metainfo/io.vellumo.Vellumo.metainfo.xml
    share/man/man1/vellumo.1.gz
    share/doc/vellumo/copyright
    share/doc/vellumo/changelog.gz
    share/vellumo/Watermarks/Vellumo_new.png
    share/icons/hicolor/scalable/apps/vellumo.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/vellumo.png")
done
for mode in fullscreen application window object region; do
    expected+=("share/icons/hicolor/scalable/apps/vellumo-$mode.svg"
               "share/icons/hicolor/16x16/apps/vellumo-$mode.png"
               "share/icons/hicolor/48x48/apps/vellumo-$mode.png")
done
for f in "${expected[@]}"; do
    [ -s "$prefix/$f" ] || fail "missing after install: $f"
done
[ -x "$prefix/bin/vellumo" ] || fail "bin/vellumo is not executable"

# Every icon an entry or action names is installed.
for icon in $(sed -n 's/^Icon=//p' "$prefix/share/applications/vellumo.desktop"); do
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"
done
actions="$(sed -n 's/^Exec=vellumo \/tbswitch \///p' "$prefix/share/applications/vellumo.desktop" | tr '\n' ' ')"
[ "$actions" = "fullscreen application window object region " ] || fail "launcher actions: $actions"

desktop-file-validate "$prefix/share/applications/vellumo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/io.vellumo.Vellumo.metainfo.xml" ||
    fail "appstreamcli validate"
man -l "$prefix/share/man/man1/vellumo.1.gz" >/dev/null 2>&1 || fail "man page does not render"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null) || { fail "cpack"; exit 1; }
deb="$(ls "$work"/deb/*.deb)"
contents="$(dpkg-deb --contents "$deb" | awk '{print $6}')"
for f in "${expected[@]}"; do
    grep -qx "\./usr/$f" <<<"$contents" || fail "not in the package: /usr/$f"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6widgets6 libqt6network6 libxcb1 libgif7 qt6-qpa-plugins qt6-image-formats-plugins; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
echo "Depends: $depends"

if command -v lintian >/dev/null; then
    # Errors fail the check; warnings are shown.
    lintian --tag-display-limit 0 "$deb" | tee "$work/lintian.txt" || true
    if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi
fi

[ "$failed" -eq 0 ] && echo "Install and package checks passed."
exit "$failed"
