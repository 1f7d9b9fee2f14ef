#!/usr/bin/env bash
# ProbeTest.sh SOURCE_ROOT
# The KVM probe every boot command runs first (ovmf.sh), with a stand-in for QEMU on PATH:
#   late-log   the probe's log not there yet while QEMU runs (the shell has forked but not yet
#              opened it): the probe says nothing and takes the exit status for its verdict
#   kvm-error  QEMU reports a KVM internal error and stalls: the probe ends on the report,
#              long before QEMU's time limit, and picks software emulation
# Each case leaves no file behind in the work folder.
set -euo pipefail
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/libcDLL-probe-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/ovmf"
failed=0

# The stand-in: PROBE_CASE picks what it does; its stdout is the probe's log.
cat >"$work/bin/qemu-system-x86_64" <<'SHIM'
#!/usr/bin/env bash
case "$PROBE_CASE" in
  late-log) rm -f "$(readlink /proc/$$/fd/1)"; sleep 0.3; exit 3 ;;
  kvm-error) echo "KVM internal error. Suberror: 1"; sleep 20 ;;
esac
SHIM
chmod +x "$work/bin/qemu-system-x86_64"

# probe CASE EXPECTED_VERDICT SECONDS: runs ovmf_kvm_works, which must end within SECONDS; its
# stderr must stay empty.
probe() {
  local name=$1 expected=$2 most=$3 verdict=yes started=$SECONDS
  PROBE_CASE=$name PATH="$work/bin:$PATH" OVMF_WORK="$work/ovmf" bash -c \
    'source "$1/Scripts/ovmf.sh"; ovmf_kvm_works' probe "$root" 2>"$work/$name.err" || verdict=no
  echo "probe-test: $name: KVM works: $verdict, after $((SECONDS - started)) s"
  [ "$verdict" = "$expected" ] || { echo "FAIL: $name: KVM works: $verdict, not $expected"; failed=1; }
  [ $((SECONDS - started)) -lt "$most" ] || { echo "FAIL: $name: the probe took $most s or more"; failed=1; }
  if [ -s "$work/$name.err" ]; then
    sed 's/^/  | /' "$work/$name.err"
    echo "FAIL: $name: the probe printed to stderr"
    failed=1
  fi
  if [ -n "$(ls -A "$work/ovmf")" ]; then
    echo "FAIL: $name: left behind: $(ls -A "$work/ovmf")"
    failed=1
  fi
}

probe late-log yes 3
# QEMU's time limit in the probe is 3 s: ending later means it waited for it.
probe kvm-error no 3

[ "$failed" -eq 0 ] || exit 1
echo "probe-test: the probe is silent and ends on QEMU's verdict"
