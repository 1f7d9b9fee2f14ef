/** @file
  The import library's thunks for its gnu-efi build (Convention.h): each C name of the driver
  is entered in the ELF platform's convention and calls the driver's routine through its slot
  in the UEFI one. The thunk moves the first four arguments from RDI, RSI, RDX and RCX to RCX,
  RDX, R8 and R9, gives the routine its 32 bytes of shadow space with the stack 16-byte
  aligned, and returns RAX as it is; every register the platform's callers keep is kept by the
  routine as well (the UEFI convention keeps more). No name of the driver takes more than four
  arguments or a floating-point one. Its variable-argument names (printf, sscanf) are stubs
  that read none of their arguments. A NULL slot stops on ud2, as in the COFF build.

  qsort calls its comparison back in the UEFI convention, and the caller's comparison is in
  the platform's: its C name is written below, and hands the driver an adapter.
**/
#pragma once

#define DEFINE_ADAPTER_THUNK(Name)                \
  __asm__ (                                       \
    "  .text\n"                                   \
    "  .globl " #Name "\n"                        \
    "  .hidden " #Name "\n"                       \
    "  .type " #Name ", @function\n"              \
    "  .p2align 4\n"                              \
    #Name ":\n"                                   \
    "  movq DllImportSlot_" #Name "(%rip), %rax\n" \
    "  testq %rax, %rax\n"                        \
    "  jz 1f\n"                                   \
    "  subq $40, %rsp\n"                          \
    "  movq %rcx, %r9\n"                          \
    "  movq %rdx, %r8\n"                          \
    "  movq %rsi, %rdx\n"                         \
    "  movq %rdi, %rcx\n"                         \
    "  callq *%rax\n"                             \
    "  addq $40, %rsp\n"                          \
    "  retq\n"                                    \
    "1:\n"                                        \
    "  ud2\n"                                     \
    "  .size " #Name ", . - " #Name "\n"          \
    );

//
// A name whose C entry is written out below is marked DLL_IMPORT_OWN_ENTRY_<name>; every other
// name gets the adapter above. (The mark makes DLL_IMPORT_PICK see one more argument.)
//
#define DLL_IMPORT_OWN_ENTRY_qsort  ~, DEFINE_NO_THUNK
#define DEFINE_NO_THUNK(Name)
#define DLL_IMPORT_PICK(Mark, Thunk, ...)  Thunk
#define DLL_IMPORT_PICK_EXPANDED(...)      DLL_IMPORT_PICK (__VA_ARGS__)
#define DEFINE_THUNK(Name)                 DLL_IMPORT_PICK_EXPANDED (DLL_IMPORT_OWN_ENTRY_##Name, DEFINE_ADAPTER_THUNK, ~) (Name)

namespace DllImportElf {
typedef INT32 (*COMPARE)(const VOID *Left, const VOID *Right);
typedef INT32 (DLL_IMPORT_FIRMWARE_API *UEFI_COMPARE)(const VOID *Left, const VOID *Right);
typedef VOID (DLL_IMPORT_FIRMWARE_API *UEFI_QSORT)(VOID *Base, UINTN Count, UINTN Size, UEFI_COMPARE Compare);
} // namespace DllImportElf

// The comparison of the qsort running; a qsort nested in a comparison or in a callback that
// interrupts one finishes before the outer one goes on, and puts the outer's back.
static DllImportElf::COMPARE  mCompare;

static INT32 DLL_IMPORT_FIRMWARE_API
CompareInPlatformConvention (
  const VOID  *Left,
  const VOID  *Right
  )
{
  return mCompare (Left, Right);
}

extern "C" VOID
qsort (
  VOID                   *Base,
  UINTN                  Count,
  UINTN                  Size,
  DllImportElf::COMPARE  Compare
  )
{
  DllImportElf::UEFI_QSORT  Sort  = (DllImportElf::UEFI_QSORT)mSlot_qsort;
  DllImportElf::COMPARE     Outer = mCompare;

  if (Sort == NULL) {
    __builtin_trap ();
  }

  mCompare = Compare;
  Sort (Base, Count, Size, CompareInPlatformConvention);
  mCompare = Outer;
}
