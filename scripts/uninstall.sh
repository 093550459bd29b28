#!/bin/sh
# Removes what `make install` put in place, as cmake --install listed it in the build tree's
# install_manifest.txt, DESTDIR honoured: the units stopped (where systemd runs) and disabled
# first, then each file, then the folders of bbs-ad's own once empty. What the sysop added (the
# bbs user, the sshd snippet, the inetd line, a unit's drop-in, files of their own) stays.
#   scripts/uninstall.sh MANIFEST
set -eu

[ $# -eq 1 ] || { echo "usage: $0 MANIFEST" >&2; exit 2; }
manifest=$1
if [ ! -f "$manifest" ]; then
  echo "$0: $manifest is not there: nothing was installed from this build" >&2
  exit 1
fi
root=${DESTDIR:-}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The units a sysop enables, when the install put them in the system's own unit folders.
units=""
# The manifest's last line has no line end: read too.
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in
    */systemd/system/bbs-ad.socket | */systemd/system/bbs-ad-web.service)
      units="$units ${file##*/}"
      ;;
  esac
done <"$manifest"
if [ -n "$units" ] && [ -z "$root" ] && command -v systemctl >/dev/null 2>&1; then
  if [ -d /run/systemd/system ]; then
    # shellcheck disable=SC2086
    $sudo systemctl stop $units bbs-ad-bridge.socket 'bbs-ad@*.service' 'bbs-ad-bridge@*.service' \
      >/dev/null 2>&1 || true
  fi
  # shellcheck disable=SC2086
  $sudo systemctl disable $units >/dev/null 2>&1 || true
fi

while IFS= read -r file || [ -n "$file" ]; do
  [ -z "$file" ] || $sudo rm -f "$root$file"
done <"$manifest"
# Each folder named bbs-ad and the folders inside one, deepest first, removed when empty; with
# them the ads folder the install made empty beside the example ad (a sysop's ads keep it).
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in
    */etc/bbs-ad/ghost-meadow.toml) echo "$(dirname "$file")/ads" ;;
  esac
  folder=$(dirname "$file")
  while case "$folder" in */bbs-ad | */bbs-ad/*) true ;; *) false ;; esac do
    echo "$folder"
    folder=$(dirname "$folder")
  done
done <"$manifest" | sort -u -r | while IFS= read -r folder; do
  $sudo rmdir "$root$folder" 2>/dev/null || true
done
if [ -n "$units" ] && [ -z "$root" ] && [ -d /run/systemd/system ]; then
  $sudo systemctl daemon-reload || true
fi
echo "Removed what $manifest lists"
