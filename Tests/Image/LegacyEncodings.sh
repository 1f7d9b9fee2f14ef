#!/usr/bin/env bash
# LegacyEncodings.sh OBJDUMP OBJECT_OR_FOLDER...
# LegacyEncodings.sh --sample OBJDUMP CXX
# Whether every instruction of the given objects (or of every *.obj below a folder) is legacy
# encoded: boot services may execute SSE2 to SSE4.2, but nothing sets up the register state AVX
# needs, so no instruction may carry a VEX (C4, C5) or EVEX (62) prefix. Lists each one that does
# and fails.
# --sample builds two objects with CXX, one with an AVX instruction and one with SSE4.2's
# pshufb and pcmpistri only, and passes only when the check fails the first and passes the second.
set -euo pipefail

# check OBJDUMP FILE...: the verdict on the files; fails on any VEX or EVEX instruction.
check() {
  local objdump=$1 found
  shift
  # The first byte after the legacy and REX prefixes: C4 and C5 (LES and LDS outside 64-bit mode)
  # begin a VEX prefix in 64-bit mode, 62 (BOUND) an EVEX prefix.
  found=$(for file in "$@"; do
    "$objdump" -d "$file" | awk -v file="$file" '
      /^[0-9a-f]+ <.*>:$/ { routine = $2 }
      # Lines the disassembler cannot decode are data in a code section, not instructions.
      /^ *[0-9a-f]+: [0-9a-f][0-9a-f]( |\t)/ && !/<unknown>/ {
        line = $0
        sub(/^ *[0-9a-f]+: /, "", line)
        sub(/\t.*/, "", line)
        count = split(line, bytes, " ")
        for (i = 1; i < count; i++) {
          if (bytes[i] !~ /^(26|2e|36|3e|64|65|66|67|f0|f2|f3|4[0-9a-f])$/) break
        }
        if (bytes[i] == "c4" || bytes[i] == "c5" || bytes[i] == "62") print file " " routine " " $0
      }'
  done)
  if [ -n "$found" ]; then
    echo "$found"
    echo "FAIL: $(wc -l <<<"$found") VEX-encoded instruction(s); the firmware may execute legacy SSE encodings only"
    return 1
  fi
  echo "$# object(s): every instruction legacy-encoded"
}

if [ "${1:-}" = --sample ]; then
  objdump=$2 cxx=$3
  work=$(mktemp -d "${TMPDIR:-/tmp}/legacy-encodings.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cat >"$work/sample.cpp" <<'EOF'
#include <immintrin.h>
__m128i Shuffle (__m128i Bytes, __m128i Order) { return _mm_shuffle_epi8 (Bytes, Order); }
int Compare (__m128i Set, __m128i Bytes) { return _mm_cmpistri (Set, Bytes, _SIDD_CMP_EQUAL_ANY); }
EOF
  "$cxx" --target=x86_64-unknown-windows -ffreestanding -O2 -msse4.2 -c "$work/sample.cpp" -o "$work/legacy.obj"
  "$cxx" --target=x86_64-unknown-windows -ffreestanding -O2 -mavx -c "$work/sample.cpp" -o "$work/vex.obj"
  if check "$objdump" "$work/vex.obj"; then
    echo "FAIL: the check passed an object built with -mavx"
    exit 1
  fi
  check "$objdump" "$work/legacy.obj"
  echo "the check fails on VEX instructions and passes legacy SSE4.2 ones"
  exit 0
fi

objdump=$1
shift
files=()
for item in "$@"; do
  if [ -d "$item" ]; then
    while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$item" -name '*.obj' -print0)
  else
    files+=("$item")
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  echo "FAIL: no objects in $*"
  exit 1
fi
check "$objdump" "${files[@]}"
