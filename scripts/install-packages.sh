#!/usr/bin/env bash
# Installs the Debian packages of list files (one a line, # for comments) that are
# not installed yet, through sudo when not run as root.
#   scripts/install-packages.sh scripts/packages-run.txt [more lists]
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
apt_get() {
  # Another apt-get may hold the lock for a while on a shared machine.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

mapfile -t wanted < <(cat "$@" | grep -v '^\s*#' | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "${#sudo_cmd[@]}" -ne 0 ] && ! command -v sudo >/dev/null; then
    # No sudo on this machine: say what root has to do, rather than fail on a missing command.
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (su -c 'apt-get install ${missing[*]}'), or run this command as root." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
