#!/usr/bin/env bash
# DamagedImageTest.sh TOOL IMAGE CASE
# Damages a copy of IMAGE the way CASE says, runs `TOOL --check` on it and passes only when the
# check fails and names the damage.
set -euo pipefail
tool=$1 image=$2 case=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/copy.efi
cp "$image" "$copy"

# Where the intact table lies, from the tool's own listing.
header=$("$tool" "$image" | head -n 1)
table=$(( $(sed -E 's/.*file offset (0x[0-9a-f]+).*/\1/' <<<"$header") ))
size=$(sed -E 's/.*TableSize ([0-9]+),.*/\1/' <<<"$header")
rows=$(sed -E 's/.* ([0-9]+) rows,.*/\1/' <<<"$header")
version=$(sed -E 's/.*image version ([0-9]+\.[0-9]+).*/\1/' <<<"$header")

# Little-endian reads of the intact image, and writes of COUNT bytes of VALUE into the copy.
read_le() { od -An -tu"$2" -j "$1" -N "$2" "$image" | tr -d ' '; }
write_le() {
  local at=$1 count=$2 value=$3 bytes="" i
  for ((i = 0; i < count; i++)); do bytes+=$(printf '\\x%02x' $(((value >> (8 * i)) & 255))); done
  printf "$bytes" | dd of="$copy" bs=1 seek="$at" conv=notrunc status=none
}
copy_bytes() { dd if="$image" of="$copy" bs=1 skip="$1" seek="$2" count="$3" conv=notrunc status=none; }

# The file offset of the base relocation entry for the table's LibraryGuid slot, found by walking
# the section table to .reloc and then its blocks.
guid_relocation() {
  local pe sections at name reloc end page block entry
  pe=$(read_le 60 4)
  sections=$(read_le $((pe + 6)) 2)
  at=$((pe + 24 + $(read_le $((pe + 20)) 2)))
  for ((; sections > 0; sections--, at += 40)); do
    name=$(dd if="$image" bs=1 skip="$at" count=8 status=none | tr -d '\0')
    [ "$name" = .reloc ] && break
  done
  reloc=$(read_le $((at + 20)) 4)
  end=$((reloc + $(read_le $((at + 8)) 4)))
  local guid_rva=$(( $(sed -E 's/.*export table at RVA (0x[0-9a-f]+).*/\1/' <<<"$header") + 8 ))
  for ((at = reloc; at + 8 <= end; at += block)); do
    page=$(read_le "$at" 4) block=$(read_le $((at + 4)) 4)
    ((block >= 8)) || break
    for ((entry = at + 8; entry < at + block; entry += 2)); do
      if (( page + ($(read_le "$entry" 2) & 0xFFF) == guid_rva )); then echo "$entry"; return; fi
    done
  done
  echo "no relocation entry for LibraryGuid in $image" >&2
  exit 1
}

# Header fields: the PE header's offset, the file header's Characteristics, the optional
# header's DllCharacteristics and the first section header (.text's).
pe=$(read_le 60 4)
image_flags=$((pe + 22))
dll_flags=$((pe + 24 + 70))
first_section=$((pe + 24 + $(read_le $((pe + 20)) 2)))

options=()
case $case in
  rows-swapped)
    copy_bytes $((table + 32)) $((table + 48)) 16
    copy_bytes $((table + 48)) $((table + 32)) 16
    expected=("rows 1 and 2 out of order")
    ;;
  table-size)
    write_le "$table" 8 $((size + 16))
    expected=("TableSize is $((size + 16)), but the table has $rows rows")
    ;;
  name-order)
    # The first name's first byte, '_' in the intact image, becomes 'z'.
    write_le $((table + size)) 1 0x7A
    expected=("rows 0 and 1 out of order")
    ;;
  relocation-moved)
    # LibraryGuid's relocation entry now points 8 bytes lower, at TableSize.
    entry=$(guid_relocation)
    write_le "$entry" 2 $(($(read_le "$entry" 2) - 8))
    expected=("LibraryGuid has no DIR64 base relocation" "TableSize has a base relocation")
    ;;
  rows-expected)
    options=(--expect-rows $((rows + 1)))
    expected=("the table has $rows rows, expected $((rows + 1))")
    ;;
  image-version)
    # MajorImageVersion, 44 bytes into the optional header, one higher.
    at=$(($(read_le 60 4) + 24 + 44))
    write_le "$at" 2 $((${version%.*} + 1))
    options=(--expect-version "$version")
    expected=("image version is $((${version%.*} + 1)).${version#*.}, expected $version")
    ;;
  not-pe)
    printf 'plain text, not an image\n' >"$copy"
    expected=("not a PE image")
    ;;
  machine)
    # IMAGE_FILE_HEADER.Machine, right after the PE signature, becomes 32-bit Arm's (0x1c4).
    write_le $(($(read_le 60 4) + 4)) 2 0x1C4
    expected=("machine is 0x1c4, neither x64 (0x8664) nor AArch64 (0xaa64)")
    ;;
  truncated)
    head -c $((table + 8)) "$image" >"$copy"
    expected=("truncated: section")
    ;;
  link-time)
    # The time of a link, as a link that is not reproducible stamps it.
    write_le $((pe + 8)) 4 0x6B2E2B49
    expected=("TimeDateStamp is 0x6b2e2b49, not 0")
    ;;
  windows-flags)
    # What lld-link sets unless told otherwise: ASLR and terminal-server flags beside NX_COMPAT.
    # An arm64 image keeps DYNAMIC_BASE, which lld-link will not leave out for that machine.
    write_le "$dll_flags" 2 0x8160
    expected=("DllCharacteristics 0x8160 has HIGH_ENTROPY_VA (0x20)" "DllCharacteristics 0x8160 has TERMINAL_SERVER_AWARE (0x8000)")
    if [ "$(read_le $(($(read_le 60 4) + 4)) 2)" -ne $((0xAA64)) ]; then
      expected+=("DllCharacteristics 0x8160 has DYNAMIC_BASE (0x40)")
    fi
    ;;
  not-nx)
    write_le "$dll_flags" 2 0
    write_le "$image_flags" 2 $(($(read_le "$image_flags" 2) | 1))
    expected=("DllCharacteristics 0x0 lacks NX_COMPAT (0x100)" "Characteristics 0x23 has RELOCS_STRIPPED (0x1)")
    ;;
  writable-code)
    name=$(dd if="$image" bs=1 skip="$first_section" count=8 status=none | tr -d '\0')
    write_le $((first_section + 36)) 4 $(($(read_le $((first_section + 36)) 4) | 0x80000000))
    expected=("section $name is both writable and executable")
    ;;
  *)
    echo "unknown case: $case" >&2
    exit 2
    ;;
esac

status=0
output=$("$tool" --check "${options[@]}" "$copy" 2>&1) || status=$?
echo "$output"
if ((status == 0 || status > 2)); then
  echo "FAIL: the check should fail with status 1 on a damaged image ($case), not $status"
  exit 1
fi
for message in "${expected[@]}"; do
  grep -qF -- "$message" <<<"$output" || { echo "FAIL: no \"$message\" in the output"; exit 1; }
done
