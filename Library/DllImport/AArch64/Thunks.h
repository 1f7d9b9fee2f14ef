/** @file
  The import library's thunk for AArch64 (DllImport.cpp has x86-64's, and THUNK_ENTRY, which both
  begin with): the slot's address from the page and the offset of the slot, a load of the slot,
  and a branch through it that leaves the link register alone, so that the routine returns
  straight to the caller with the caller's arguments untouched. A NULL slot stops on brk. The
  thunk uses x16 (IP0), the register AAPCS64 gives veneers between a call and its target; it
  carries no argument.
**/
#pragma once

#define DEFINE_THUNK(Name)                            \
  __asm__ (                                           \
    THUNK_ENTRY (Name)                                \
    "  adrp x16, DllImportSlot_" #Name "\n"           \
    "  ldr x16, [x16, :lo12:DllImportSlot_" #Name "]\n" \
    "  cbz x16, 1f\n"                                 \
    "  br x16\n"                                      \
    "1:\n"                                            \
    "  brk #0x1\n"                                    \
    );
