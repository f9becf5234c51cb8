#!/usr/bin/env bash
# The main job: builds the programs and runs qlpki_cli from the ready program
# directory. Arguments are passed to qlpki_cli (default: compare, which shows
# the banner and takes the inventory of the simulated machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build reports on stderr; stdout is qlpki_cli's alone.
"$root/scripts/build.sh" "$root/build"
program_dir=$root/build/program
export QLPKI_LOGDIR=${QLPKI_LOGDIR:-$root/build/logs}
# The simulated machine lives outside the program directory (which every
# build restores), so that what `update` flashes is still there for the next
# run. Removing build/machine_state resets the example machine.
if [ -z "${QLPKI_MACHINE_PROFILE:-}" ]; then
  state=$root/build/machine_state
  [ -d "$state" ] || cp -r "$program_dir/machine_profile" "$state"
  export QLPKI_MACHINE_PROFILE=$state
fi
[ $# -eq 0 ] && set -- compare
exec "$program_dir/qlpki_cli" "$@"
