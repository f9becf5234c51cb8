#!/usr/bin/env bash
# Checks that every outside program the tests or the product start comes from
# a Debian package that scripts/install-deps.sh installs, so that a fresh
# machine runs every test. Fails naming each program that is missing or whose
# package (dpkg -S) is not in the install list. A program started by name is
# looked up on PATH as the tests' runs do; a path is taken as it is.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

programs=(
  # Servers the tests start on 127.0.0.1, and what they need.
  /usr/sbin/sshd /usr/bin/ssh-keygen nginx squid /usr/lib/squid/basic_ncsa_auth /usr/sbin/in.tftpd
  /usr/bin/python3 /usr/lib/python3/dist-packages/pyftpdlib/__main__.py openssl
  # The throw-away user of the SSH server.
  /usr/sbin/useradd /usr/sbin/chpasswd /usr/sbin/userdel /usr/bin/pkill
  # Checks and references of the tests and benchmarks.
  xmllint zcat curl setsid cat
  # Recorder scripts and the example payloads.
  /bin/sh grep sed head mv
)

mapfile -t installed < <("$root/scripts/install-deps.sh" --list)

# The paths under which dpkg may know `path`: on a merged-/usr machine it
# records a file under the name it was unpacked as, the /bin or the /usr/bin
# form, or the target of a link.
candidates() {
  local path=$1 real
  echo "$path"
  case $path in
    /usr/*) echo "${path#/usr}" ;;
    /*) echo "/usr$path" ;;
  esac
  real=$(readlink -f "$path")
  [ "$real" != "$path" ] && echo "$real"
}

# One dpkg query for every candidate (dpkg is slow to start): "path<TAB>packages".
declare -A paths owners
for program in "${programs[@]}"; do
  path=$program
  [[ $program == /* ]] || path=$(command -v "$program" 2>/dev/null) || path=""
  paths[$program]=$path
done
mapfile -t all < <(for p in "${paths[@]}"; do [ -n "$p" ] && [ -e "$p" ] && candidates "$p"; done | sort -u)
while IFS= read -r line; do
  [[ $line == "diversion by"* ]] && continue
  owners[${line#*: }]=${line%%: *}
done < <(dpkg -S "${all[@]}" 2>/dev/null)

owner() {
  local c
  while IFS= read -r c; do
    if [ -n "${owners[$c]:-}" ]; then
      echo "${owners[$c]}"
      return 0
    fi
  done < <(candidates "$1")
  return 1
}

failures=0
for program in "${programs[@]}"; do
  path=${paths[$program]}
  if [ -z "$path" ] || [ ! -e "$path" ]; then
    echo "MISSING: $program is not installed (scripts/install-deps.sh must install its package)"
    failures=$((failures + 1))
    continue
  fi
  if ! packages=$(owner "$path"); then
    echo "UNPACKAGED: $program ($path) belongs to no Debian package"
    failures=$((failures + 1))
    continue
  fi
  found=""
  IFS=", " read -r -a package_list <<<"$packages"
  for p in "${package_list[@]}"; do
    p=${p%%:*}  # architecture qualifier
    for wanted in "${installed[@]}"; do
      [ "$p" = "$wanted" ] && found=$p
    done
  done
  if [ -z "$found" ]; then
    echo "NOT LISTED: $program ($path) comes from package $packages, which scripts/install-deps.sh does not install"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "$failures outside program(s) without a listed package"
  exit 1
fi
echo "every outside program comes from a package of scripts/install-deps.sh (${#programs[@]} checked)"
