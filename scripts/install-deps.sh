#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Brisquel needs.
# Safe to run more than once; needs root (or sudo) on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  # build
  build-essential cmake pkg-config ninja-build git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libjavascriptcoregtk-4.1-dev
  libglib2.0-dev libgdk-pixbuf-2.0-dev nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev
  clang clang-format libclang-rt-14-dev
  clang-16 libclang-rt-16-dev  # fuzzing: libstdc++ 12's <expected> needs clang 16
  # run and end-to-end tests
  xvfb weston xauth dbus dbus-x11 dbus-user-session libglib2.0-bin openbox x11-utils xdotool wmctrl imagemagick
  openssl iproute2 util-linux python3 python3-pytest python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0 nodejs curl
  fonts-dejavu-core ca-certificates
  webkit2gtk-driver python3-selenium  # a WebDriver session drives the window (test_webdriver.py)
  # the desktop's own settings portal, reading the colour scheme from GSettings kept in dconf
  xdg-desktop-portal xdg-desktop-portal-gtk gsettings-desktop-schemas dconf-service dconf-gsettings-backend
  surf  # third start-up column of bench/run.py
  # packaging
  desktop-file-utils dpkg-dev file
)
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
