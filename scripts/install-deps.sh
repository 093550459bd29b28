#!/bin/sh
# Installs the Debian packages a purpose needs, and only those that are missing.
#   scripts/install-deps.sh run    compiler, build tools and libtelnet
#   scripts/install-deps.sh test   the above, GoogleTest, the terminal emulator library, the
#                                  telnet client, systemd-socket-activate and systemd-analyze
#                                  (package systemd), sshd and ssh, man and groff, and
#                                  dpkg-shlibdeps for make deb
#   scripts/install-deps.sh bench  the above but the telnet client, ncursesw and the plotting tool
#   scripts/install-deps.sh fuzz   the above, clang 14 with its sanitizer and libFuzzer runtimes,
#                                  and the terminal emulator library
#   scripts/install-deps.sh screenshot  the build tools, a virtual X server, xterm, a font and
#                                       ImageMagick, for scripts/screenshot.sh
#   scripts/install-deps.sh animation   the same and gifsicle, for scripts/record-marquee.sh
#   scripts/install-deps.sh deb    the build tools and dpkg-shlibdeps, for make deb
set -eu

# Every purpose that builds the program needs libtelnet, the telnet host's protocol library.
packages="g++ cmake make pkg-config libtelnet-dev"
case "${1:-run}" in
  run) ;;
  test) packages="$packages libgtest-dev libvterm-dev telnet systemd openssh-server openssh-client
    man-db groff-base dpkg-dev" ;;
  deb) packages="$packages dpkg-dev" ;;
  bench) packages="$packages libgtest-dev libvterm-dev libncurses-dev gnuplot-nox systemd" ;;
  fuzz) packages="$packages clang-14 libclang-rt-14-dev libvterm-dev" ;;
  screenshot) packages="$packages xvfb xterm x11-apps imagemagick fonts-dejavu-core" ;;
  animation) packages="$packages xvfb xterm x11-apps imagemagick fonts-dejavu-core gifsicle" ;;
  *) echo "usage: $0 run|test|deb|bench|fuzz|screenshot|animation" >&2; exit 2 ;;
esac

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
