#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Vellumo need.
# Idempotent: apt is only asked when a package is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-shm0-dev libxcb-randr0-dev
    libxcb-composite0-dev libxcb-keysyms1-dev libxcb-icccm4-dev libxcb-ewmh-dev
    libxcb-image0-dev libxcb-util-dev libxcb-xtest0-dev
    libgif-dev libpng-dev
    libwayland-dev libwayland-bin wayland-protocols qt6-wayland
    libgtest-dev libgmock-dev libbenchmark-dev
    # run
    qt6-image-formats-plugins qt6-qpa-plugins libxkbcommon-x11-0 fonts-dejavu-core
    xdg-utils dbus-daemon
    # private X server, window manager, tray host, compositor and input for tests and demo
    xvfb xauth openbox xdotool trayer picom x11-utils x11-xserver-utils xclip
    # private headless Wayland compositor, its screen reader and keyboard for the Wayland tests
    sway swaybg grim wtype dbus-daemon util-linux
    # install and package checks (rsvg-convert only to re-render the committed icons)
    desktop-file-utils appstream lintian dpkg-dev man-db librsvg2-bin
    # reference programs and tools of the benchmarks
    scrot maim flameshot hyperfine python3 strace
    # printing tests read the printed PDF back
    poppler-utils
    # accessibility bus and the GTK programs whose controls the Object mode tests pick
    at-spi2-core python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
