# shellcheck shell=bash
# What the scripts of Scripts/ share; sourced, never run.
#
#   script_usage                 prints the calling script's header comment (its --help)
#   build_configure DIR SRC ARGS configures the CMake build DIR of the sources SRC (cmake ARGS),
#                                output in DIR.log; refuses a DIR made by another checkout
#   build_run LABEL LOG CMD...   runs CMD with its output in LOG and one progress line on the
#                                screen; on failure shows the end of LOG
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
  echo "(a library of the commands, sourced by them; it does nothing run alone)"
  case "${1:-}" in -h | --help) exit 0 ;; *) exit 2 ;; esac
fi
project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

script_usage() {
  sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"
}

stale_build_hint() {
  echo "hint: a build/ left from a moved checkout or older tools can cause this: rm -rf $project_root/build, then run again" >&2
}

build_configure() {
  local dir=$1 source=$2 home
  shift 2
  if [ -f "$dir/CMakeCache.txt" ]; then
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt")
    if [ "$home" != "$source" ]; then
      echo "${dir#"$project_root"/} was made for $home, not this checkout: rm -rf $project_root/build, then run again" >&2
      exit 1
    fi
  fi
  mkdir -p "$(dirname "$dir")"
  : >"$dir.log"
  build_run "configure $(basename "$dir")" "$dir.log" cmake -S "$source" -B "$dir" "$@"
}

# A terminal gets one line rewritten in place; a log or pipe a line every 5 s at most.
build_progress() {
  local label=$1 log=$2 line shown=$SECONDS
  while IFS= read -r line; do
    printf '%s\n' "$line" >&3
    [[ $line =~ ^\[\ *([0-9]+%)\]\ (.*)$ ]] || continue
    if [ -t 1 ]; then
      printf '\r\e[K%s: %s %.60s' "$label" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    elif ((SECONDS - shown >= 5)); then
      echo "$label: ${BASH_REMATCH[1]}"
      shown=$SECONDS
    fi
  done 3>>"$log"
  if [ -t 1 ]; then printf '\r\e[K'; fi
}

build_run() {
  local label=$1 log=$2 started=$SECONDS status=0
  shift 2
  echo "$label (log: ${log#"$project_root"/})"
  "$@" 2>&1 </dev/null | build_progress "$label" "$log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "---- end of $log ----"
    tail -n 30 "$log"
    echo "----------------------------"
    echo "$label: FAILED (exit status $status)"
    stale_build_hint
    exit 1
  fi
  echo "$label: done in $((SECONDS - started)) s"
}
