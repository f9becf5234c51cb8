#!/usr/bin/env bash
# The main job: builds the programs and runs qlpki_cli from the ready program
# directory. Arguments are passed to qlpki_cli (default: compare, which shows
# the banner and takes the inventory of the simulated machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" >/dev/null
program_dir=$root/build/program
export QLPKI_LOGDIR=${QLPKI_LOGDIR:-$root/build/logs}
[ $# -eq 0 ] && set -- compare
exec "$program_dir/qlpki_cli" "$@"
