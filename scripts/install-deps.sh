#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need. Idempotent:
# when every package is already there it only checks and returns.
#   scripts/install-deps.sh --list   prints the packages, one a line, and
#                                    installs nothing
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config ccache
  libboost-dev libboost-regex-dev zlib1g-dev libssl-dev libexpat1-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils python3 procps util-linux
  libmspack-dev libssh-dev libminizip-dev
  dpkg-dev  # dpkg-shlibdeps: the dependencies of the Debian package (cpack -G DEB)
  # Servers the tests start themselves on 127.0.0.1 (never as system services).
  tftpd-hpa python3-pyftpdlib nginx curl squid openssl openssh-server openssh-client
  # Programs the tests, the example payloads and the recorder scripts start;
  # present on most machines, listed so that the check of the outside
  # programs (scripts/check-outside-programs.sh) finds each one's package.
  python3-minimal passwd coreutils dash bash gzip grep sed findutils
)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Packages that bring a server must not start it: a policy-rc.d that refuses
# every start (invoke-rc.d and deb-systemd-invoke obey it) is in place while
# apt runs, unless the machine has its own.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 0755 "$policy"
  trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
fi
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

