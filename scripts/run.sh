#!/usr/bin/env bash
# The main job: builds the programs and runs qlpki_cli from the ready program
# directory. Arguments are passed to qlpki_cli (default: -V).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" >/dev/null
program_dir=$root/build/program
export QLPKI_LOGDIR=${QLPKI_LOGDIR:-$root/build/logs}
[ $# -eq 0 ] && set -- -V
exec "$program_dir/qlpki_cli" "$@"
