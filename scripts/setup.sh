#!/usr/bin/env bash
# Installs every Debian package Pictavo builds, tests and benchmarks with.
# Idempotent: when everything is present it installs nothing and stays quiet.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev ccache
  # codec libraries
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev
  libopenjp2-7-dev libwebp-dev libheif-dev libraw-dev
  libdcmtk-dev libwmf-dev fonts-urw-base35 libjxr-dev libjxr-tools libemf2svg-dev libuemf-dev librsvg2-dev
  # windows: Qt Widgets, Network, D-Bus, Test and SVG, the platform plugins (offscreen
  # for the tests, xcb and wayland for the desktop), and a font for the Chinese texts
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins qt6-wayland fonts-wqy-microhei libxcb1-dev
  qt6-translations-l10n  # Qt's own texts (Yes, No, Cancel, file dialogs) in the pack's language
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf poppler-utils mupdf-tools libtiff-tools libjpeg-turbo-progs time
  openssl  # loopback certificates for the donation service's TLS test
  # comparison tools for bench/
  imagemagick img2pdf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
