#!/usr/bin/env bash
# The README's two commands as a new user meets them: in a minimal Debian 12 root made by
# debootstrap, on a clean clone of this checkout, once as root (the commands install what they
# need) and once, in a second such root, as a normal user (a command that says to install as
# root gets its line run as root, then runs again). Reports each outcome and keeps every log.
# Needs root and the Debian mirror (debootstrap is installed if missing); takes a few minutes.
# Not part of the tests.
#
#   bash Scripts/fresh-check.sh [--ref REF] [--work DIR] [--mirror URL] [--keep]
#       --ref REF     the commit to clone (default HEAD)
#       --work DIR    where the roots and logs go (default a new folder in /var/tmp)
#       --mirror URL  the Debian mirror (default http://deb.debian.org/debian)
#       --keep        keep the roots afterwards (the logs stay in any case)
#   bash Scripts/fresh-check.sh --help
#
# Each command runs in its own mount namespace (unshare), with /proc, /sys and the host's /dev
# (for /dev/kvm and the terminals) mounted into the root; they vanish with the namespace, so
# nothing stays mounted and removing a root never reaches the host's /dev.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/Scripts/common.sh"

ref=HEAD
work=
mirror=http://deb.debian.org/debian
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) script_usage; exit 0 ;;
    --ref | --work | --mirror)
      [ $# -ge 2 ] || { echo "fresh-check: $1 needs a value (see --help)" >&2; exit 2; }
      case "$1" in --ref) ref=$2 ;; --work) work=$2 ;; --mirror) mirror=$2 ;; esac
      shift
      ;;
    --keep) keep=1 ;;
    *) echo "fresh-check: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: run as root (debootstrap, chroot)" >&2; exit 2; }
# debootstrap, unshare and git, installed as the other commands install what they lack.
bash "$root/Scripts/deps.sh" fresh
commit=$(git -C "$root" rev-parse --verify "$ref^{commit}")

work=${work:-$(mktemp -d /var/tmp/libcDLL-fresh.XXXXXX)}
if [ -e "$work/base" ] || [ -e "$work/as-root" ] || [ -e "$work/as-user" ]; then
  echo "fresh-check: $work already holds roots of an earlier run: remove them or give another --work" >&2
  exit 2
fi
mkdir -p "$work"
logs=$work/logs
mkdir -p "$logs"
cleanup() {
  if [ "$keep" -eq 0 ]; then rm -rf --one-file-system "$work/base" "$work/as-root" "$work/as-user"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

report() { echo "fresh-check: $*" | tee -a "$logs/report.txt"; }

# Runs a command line in a root as a user, output to a log; prints the exit status.
in_root() {
  local tree=$1 user=$2 line=$3 log=$4 status=0 home=/root
  [ "$user" = root ] || home=/home/$user
  unshare --mount --propagation private -- bash -c '
    set -e
    tree=$1 user=$2 home=$3 line=$4
    mount -t proc proc "$tree/proc"
    mount -t sysfs sysfs "$tree/sys"
    mount --rbind /dev "$tree/dev"
    cp /etc/resolv.conf "$tree/etc/resolv.conf"
    exec chroot "$tree" runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
      nice -n 10 bash -c "cd && $line"' _ "$tree" "$user" "$home" "$line" >"$log" 2>&1 </dev/null || status=$?
  echo "$status"
}

# Runs one README command as a user and reports it; sets $told to the install line it printed.
run_command() {
  local tree=$1 user=$2 command=$3 name log started status result
  name=$(basename "$command" .sh)
  log=$logs/$(basename "$tree")-$name-$((++step)).log
  started=$SECONDS
  status=$(in_root "$tree" "$user" "cd libcDLL && bash $command" "$log")
  result=$(grep -E '^([a-z-]+: )?[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
  told=$(sed -n "s/^ *sudo \(sh -c '.*'\)$/\1/p" "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    report "$user: bash $command: passed in $((SECONDS - started)) s${result:+ ($result)}; log $log"
  elif [ -n "$told" ]; then
    report "$user: bash $command: stopped in $((SECONDS - started)) s, asking to install as root: sudo $told"
  else
    report "$user: bash $command: FAILED (exit status $status) in $((SECONDS - started)) s; log $log"
    tail -n 15 "$log" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

# A command as a normal user: when it asks for an install, that line runs as root, then again.
run_as_user() {
  local tree=$1 command=$2 status started
  run_command "$tree" user "$command"
  [ -n "$told" ] || return 0
  started=$SECONDS
  status=$(in_root "$tree" root "$told" "$logs/$(basename "$tree")-install-$((++step)).log")
  report "root: $told: exit status $status in $((SECONDS - started)) s"
  run_command "$tree" user "$command"
  if [ -n "$told" ]; then
    report "user: bash $command still asks for an install after it"
    failures=$((failures + 1))
  fi
}

step=0
failures=0
told=
report "commit $(git -C "$root" log -1 --format='%h %s' "$commit")"
report "work folder $work"
started=$SECONDS
if ! debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$logs/debootstrap.log" 2>&1; then
  report "debootstrap FAILED; log $logs/debootstrap.log"
  tail -n 15 "$logs/debootstrap.log"
  exit 1
fi
report "minimal Debian 12 root made by debootstrap in $((SECONDS - started)) s ($(du -sh "$work/base" | cut -f1))"
chroot "$work/base" useradd --create-home --shell /bin/bash user

for tree in as-root as-user; do
  cp -a "$work/base" "$work/$tree"
done
git clone -q --no-local "$root" "$work/as-root/root/libcDLL"
git -C "$work/as-root/root/libcDLL" checkout -q --detach "$commit"
git clone -q --no-local "$root" "$work/as-user/home/user/libcDLL"
git -C "$work/as-user/home/user/libcDLL" checkout -q --detach "$commit"
chroot "$work/as-user" chown -R user:user /home/user/libcDLL

run_command "$work/as-root" root Scripts/demo.sh
run_command "$work/as-root" root Scripts/test.sh
run_as_user "$work/as-user" Scripts/demo.sh
run_as_user "$work/as-user" Scripts/test.sh

if [ "$failures" -eq 0 ]; then
  report "every command passed (report: $logs/report.txt)"
else
  report "$failures command(s) failed (report: $logs/report.txt)"
  exit 1
fi
