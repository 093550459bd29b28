#!/bin/sh
# Installs the Debian packages a purpose needs, and only those that are missing.
#   scripts/install-deps.sh run    compiler, build tools, libtelnet, zlib and toml++
#   scripts/install-deps.sh test   the above, GoogleTest, the terminal emulator library, the
#                                  telnet client, systemd-socket-activate and systemd-analyze
#                                  (package systemd), sshd and ssh, openbsd-inetd (never started
#                                  as the system's: the tests start it themselves), man and groff,
#                                  dpkg-shlibdeps for make deb, valgrind; for the web page's tests
#                                  Chromium, websockify, a font and what `web` installs, and the
#                                  tests' npm packages
#   scripts/install-deps.sh bench  the above but the telnet client, ncursesw and the plotting tool
#   scripts/install-deps.sh callgrind  the build tools and valgrind, for make callgrind
#   scripts/install-deps.sh fuzz   the above, clang 14 with its sanitizer and libFuzzer runtimes,
#                                  and the terminal emulator library
#   scripts/install-deps.sh screenshot  the build tools, a virtual X server, xterm, a font and
#                                       ImageMagick, for scripts/screenshot.sh
#   scripts/install-deps.sh animation   the same and gifsicle, for scripts/record-marquee.sh
#   scripts/install-deps.sh web         Node.js and npm where missing, and the web page's npm
#                                       packages
#   scripts/install-deps.sh deb    the build tools and dpkg-shlibdeps, for make deb
set -eu

# Every purpose that builds the program needs libtelnet, the telnet host's protocol library,
# zlib's archive, which the static program links with it, and toml++ (header-only), which reads
# ad files.
packages="g++ cmake make pkg-config libtelnet-dev zlib1g-dev libtomlplusplus-dev"
purpose=${1:-run}
case "$purpose" in
  run) ;;
  test) packages="$packages libgtest-dev libvterm-dev telnet systemd openssh-server openssh-client
    openbsd-inetd man-db groff-base dpkg-dev chromium websockify fonts-dejavu-core valgrind" ;;
  web) packages="" ;;
  deb) packages="$packages dpkg-dev" ;;
  bench) packages="$packages libgtest-dev libvterm-dev libncurses-dev gnuplot-nox systemd" ;;
  callgrind) packages="$packages valgrind" ;;
  fuzz) packages="$packages clang-14 libclang-rt-14-dev libvterm-dev" ;;
  screenshot) packages="$packages xvfb xterm x11-apps imagemagick fonts-dejavu-core" ;;
  animation) packages="$packages xvfb xterm x11-apps imagemagick fonts-dejavu-core gifsicle" ;;
  *) echo "usage: $0 run|test|web|deb|bench|callgrind|fuzz|screenshot|animation" >&2; exit 2 ;;
esac

# Node.js and npm may come from elsewhere than Debian (with npm inside the nodejs package):
# asked for by command, not by package.
case "$purpose" in
  test | web)
    command -v node >/dev/null 2>&1 || packages="$packages nodejs"
    command -v npm >/dev/null 2>&1 || packages="$packages npm"
    ;;
esac

# Debian's luit breaks x11-utils (before 7.7+6, bookworm's), which chromium needs: installing
# both removes one of them.
case " $packages " in
  *" luit "*" chromium "* | *" chromium "*" luit "*)
    echo "$0: luit and chromium cannot be installed together" >&2
    exit 2
    ;;
esac

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
# openbsd-inetd is installed on its own, its service neither started nor enabled: the tests run
# /usr/sbin/inetd on a configuration of their own, and no inetd of the system's may listen.
inetd=""
case " $missing " in
  *" openbsd-inetd "*)
    inetd="openbsd-inetd"
    missing=$(echo "$missing" | sed 's/ openbsd-inetd//')
    ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing$inetd" ]; then
  echo "Installing:$missing $inetd"
  $sudo apt-get update -qq
fi
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
fi
if [ -n "$inetd" ]; then
  # A policy-rc.d that refuses every start, unless the machine has one already.
  policy=/usr/sbin/policy-rc.d
  made_policy=""
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    made_policy="yes"
  fi
  status=0
  $sudo apt-get install -y -qq --no-install-recommends openbsd-inetd || status=$?
  [ -z "$made_policy" ] || $sudo rm -f "$policy"
  [ "$status" -eq 0 ] || exit "$status"
  if command -v systemctl >/dev/null 2>&1; then
    $sudo systemctl disable --quiet inetd.service >/dev/null 2>&1 || true
  fi
  $sudo update-rc.d openbsd-inetd disable >/dev/null 2>&1 || true
fi

# The npm packages, exactly as the committed lock files pin them, each set in build/npm/NAME
# (the source tree stays clean); installed again only when its lock file has changed.
npm_packages() {
  from="$(dirname "$0")/../$1"
  into="$(dirname "$0")/../build/npm/$2"
  if cmp -s "$from/package-lock.json" "$into/package-lock.json" 2>/dev/null &&
    [ -d "$into/node_modules" ]; then
    return 0
  fi
  echo "Installing the npm packages of $1"
  mkdir -p "$into"
  cp "$from/package.json" "$from/package-lock.json" "$into/"
  (cd "$into" && npm ci --no-audit --no-fund --loglevel=error)
}
case "$purpose" in
  test) npm_packages contrib/web web && npm_packages tests/web web-tests ;;
  web) npm_packages contrib/web web ;;
esac
