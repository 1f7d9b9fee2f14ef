# shellcheck shell=bash
# What the reproducibility tests share; sourced.
#
#   in_two_folders WORK STEP LOG
#     Runs STEP FOLDER for two folders under WORK of different names and depths, $first and
#     $second, one after the other and a second apart at least, so that anything stamped with
#     the time or the folder differs. A failed step shows the end of FOLDER/LOG and exits.
in_two_folders() {
  local work=$1 step=$2 log=$3 folder
  first=$work/a
  second=$work/a-second-copy/of/the/sources
  for folder in "$first" "$second"; do
    [ "$folder" = "$first" ] || sleep 1
    if ! "$step" "$folder"; then
      echo "FAIL: $step in $folder failed:"
      tail -n 20 "$folder/$log"
      exit 1
    fi
  done
}
