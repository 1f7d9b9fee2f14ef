#!/usr/bin/env bash
# GuardedRoutines.sh OBJDUMP OBJECTS_DIR SOURCE ROUTINE yes|no
# Whether a firmware build (x86-64's or AArch64's) compiled LibC::ROUTINE from SOURCE (e.g.
# Library/LibC/String.cpp) with the stack protector: the routine copies the guard
# (__security_cookie) into its frame and calls __security_check_cookie before it returns. A SOURCE without an object fails the case: the
# routine moved, and the case must move with it.
set -euo pipefail
objdump=$1 objects=$2 source=$3 routine=$4 expected=$5

object=$(find "$objects" -path "*/$source.obj" | head -n 1)
if [ -z "$object" ]; then
  echo "FAIL: no object of $source under $objects"
  exit 1
fi

# The routine's listing, relocations included: from its label to the blank line that ends it.
disassembly=$("$objdump" -d -r --no-show-raw-insn "$object")
listing=$(awk -v label="<?$routine@LibC@@" 'index($0, label) && /^[0-9a-f]+ </ { inside = 1 } inside && /^$/ { exit } inside' <<<"$disassembly")
if [ -z "$listing" ]; then
  echo "FAIL: no routine LibC::$routine in $object"
  exit 1
fi

# A relocation line names its symbol last; for the check, the instruction before it must be the
# call (or the tail jump) that uses it.
loads=$(grep -cE 'IMAGE_REL_(AMD64|ARM64)_[A-Z0-9_]+[[:space:]]+__security_cookie$' <<<"$listing" || true)
checks=$(awk '/IMAGE_REL_(AMD64|ARM64)_[A-Z0-9_]+[[:space:]]+__security_check_cookie$/ && previous ~ /[[:space:]](call|jmp|bl|b)q?[[:space:]]/ { n++ }
  { previous = $0 } END { print n + 0 }' <<<"$listing")

if [ "$expected" = yes ] && { [ "$loads" -eq 0 ] || [ "$checks" -eq 0 ]; }; then
  echo "$listing"
  echo "FAIL: LibC::$routine is not stack-protected: $loads reference(s) to __security_cookie, $checks call(s) of __security_check_cookie"
  exit 1
fi
if [ "$expected" = no ] && { [ "$loads" -ne 0 ] || [ "$checks" -ne 0 ]; }; then
  echo "$listing"
  echo "FAIL: LibC::$routine is stack-protected but keeps no byte array that needs it"
  exit 1
fi
echo "LibC::$routine in $source: $loads reference(s) to __security_cookie, $checks call(s) of __security_check_cookie (protected: $expected)"
