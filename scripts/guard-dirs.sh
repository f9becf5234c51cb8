#!/usr/bin/env bash
# The guard of the directories no test may change (the build's program
# directory, ...): a manifest of each (every entry's name, type, size, mode
# and modification time) taken before the suite and compared after it.
#   scripts/guard-dirs.sh take    <state dir> <watched dir>...
#   scripts/guard-dirs.sh compare <state dir> <watched dir>...
# compare fails naming every entry that was added, removed or changed. A
# watched directory that is absent is recorded as absent, so a test that
# creates it is found too.
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 take|compare <state dir> <watched dir>..." >&2; exit 2; }
mode=$1 state=$2
shift 2

manifest() {
  if [ -d "$1" ]; then
    # The directory itself is the entry "."; a file made and removed again
    # still changes its directory's time.
    find "$1" -printf '%P\t%y %s %m %T@\n' | sed 's/^\t/.\t/' | LC_ALL=C sort -t $'\t' -k1,1
  else
    printf '.\tabsent\n'
  fi
}

name_of() { printf '%s' "$1" | sed 's|[^A-Za-z0-9._-]|_|g'; }

case $mode in
  take)
    mkdir -p "$state"
    for dir in "$@"; do manifest "$dir" >"$state/$(name_of "$dir").manifest"; done
    echo "manifests of $* taken"
    ;;
  compare)
    failed=0
    for dir in "$@"; do
      before=$state/$(name_of "$dir").manifest
      if [ ! -f "$before" ]; then
        echo "no manifest of $dir was taken before the tests" >&2
        failed=1
        continue
      fi
      # Entry lines "name<TAB>attributes": an entry of one side only was
      # added or removed, one on both sides with other attributes changed.
      changes=$(manifest "$dir" | LC_ALL=C join -t $'\t' -a 1 -a 2 -e '-' -o 0,1.2,2.2 "$before" - |
                awk -F '\t' -v dir="$dir" '
                  $2 == $3 { next }
                  $2 == "-" { print "added:   " dir "/" $1 " (" $3 ")"; next }
                  $3 == "-" { print "removed: " dir "/" $1 " (was " $2 ")"; next }
                  { print "changed: " dir "/" $1 " (" $2 " -> " $3 ")" }')
      if [ -n "$changes" ]; then
        echo "the tests changed $dir, which no test may write:"
        echo "$changes"
        failed=1
      fi
    done
    [ $failed -eq 0 ] && echo "$* unchanged by the tests"
    exit $failed
    ;;
  *)
    echo "usage: $0 take|compare <state dir> <watched dir>..." >&2
    exit 2
    ;;
esac
