#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Only asks apt when something is missing, so repeated runs stay quick.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    qt6-base-dev qt6-svg-dev qt6-declarative-dev qt6-qpa-plugins
    libqt6svg6 libjpeg-dev fonts-liberation
    python3 python3-jsonschema vim libgumbo-dev libuchardet-dev libicu-dev libacl1-dev acl attr clang libclang-rt-14-dev libxcb1-dev libwayland-dev
    xvfb xdotool xclip x11-utils x11-xserver-utils imagemagick xcompmgr
    at-spi2-core python3-pyatspi dbus-daemon python3-xlib
    lintian appstream desktop-file-utils dpkg-dev man-db
    xvfb xdotool imagemagick qt6ct chromium
    sway qt6-wayland wtype wl-clipboard grim libxkbcommon-dev
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
