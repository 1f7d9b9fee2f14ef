/** @file
  setjmp and longjmp: the registers the processor's calling convention keeps across a call, the
  stack pointer and where setjmp returns to, saved into the caller's buffer and loaded back.

  x86-64 (the UEFI convention, Microsoft's): RBX, RBP, RDI, RSI, R12 to R15, the stack pointer
  and return address, MXCSR and the x87 control word (their modes are the caller's), and XMM6 to
  XMM15, at the offsets listed below. AArch64: X19 to X30, SP, FPCR and D8 to D15.
  longjmp returns Value from setjmp again, 1 for 0; its caller's frames are dropped, not unwound.
**/
#include "Companion.h"

// The symbol names: the C names in the import library, names of the companion's own on the host
// (beside the host C library's setjmp).
#ifdef DLL_IMPORT_C_NAMES
#define SET_JUMP   "setjmp"
#define LONG_JUMP  "longjmp"
#else
#define SET_JUMP   "CompanionSetJump"
#define LONG_JUMP  "CompanionLongJump"
#endif

#if defined (__x86_64__)
//
// The gnu-efi build's callers pass the buffer and value in RDI and ESI (System V), whose kept
// registers are a subset of the UEFI convention's: the same code serves, after a move.
//
 #if defined (DLL_IMPORT_ELF)
#define SET_JUMP_ARGUMENTS   "  movq %rdi, %rcx\n"
#define LONG_JUMP_ARGUMENTS  "  movq %rdi, %rcx\n  movl %esi, %edx\n"
 #else
#define SET_JUMP_ARGUMENTS   ""
#define LONG_JUMP_ARGUMENTS  ""
 #endif

//
// Offsets: 0 RBX, 8 RBP, 16 RDI, 24 RSI, 32 RSP (the caller's, after the return), 40 R12,
// 48 R13, 56 R14, 64 R15, 72 return address, 80 MXCSR, 84 x87 control word, 96 XMM6 to XMM15
// (16 bytes each, unaligned moves: a jmp_buf is only 8-byte aligned).
//
__asm__ (
  "  .text\n"
  "  .globl " SET_JUMP "\n"
  "  .p2align 4\n"
  SET_JUMP ":\n"
  SET_JUMP_ARGUMENTS
  "  movq %rbx, 0(%rcx)\n"
  "  movq %rbp, 8(%rcx)\n"
  "  movq %rdi, 16(%rcx)\n"
  "  movq %rsi, 24(%rcx)\n"
  "  leaq 8(%rsp), %rdx\n"
  "  movq %rdx, 32(%rcx)\n"
  "  movq %r12, 40(%rcx)\n"
  "  movq %r13, 48(%rcx)\n"
  "  movq %r14, 56(%rcx)\n"
  "  movq %r15, 64(%rcx)\n"
  "  movq (%rsp), %rdx\n"
  "  movq %rdx, 72(%rcx)\n"
  "  stmxcsr 80(%rcx)\n"
  "  fnstcw 84(%rcx)\n"
  "  movdqu %xmm6, 96(%rcx)\n"
  "  movdqu %xmm7, 112(%rcx)\n"
  "  movdqu %xmm8, 128(%rcx)\n"
  "  movdqu %xmm9, 144(%rcx)\n"
  "  movdqu %xmm10, 160(%rcx)\n"
  "  movdqu %xmm11, 176(%rcx)\n"
  "  movdqu %xmm12, 192(%rcx)\n"
  "  movdqu %xmm13, 208(%rcx)\n"
  "  movdqu %xmm14, 224(%rcx)\n"
  "  movdqu %xmm15, 240(%rcx)\n"
  "  xorl %eax, %eax\n"
  "  ret\n"
  "\n"
  "  .globl " LONG_JUMP "\n"
  "  .p2align 4\n"
  LONG_JUMP ":\n"
  LONG_JUMP_ARGUMENTS
  "  movl %edx, %eax\n"
  "  testl %eax, %eax\n"
  "  jnz 1f\n"
  "  incl %eax\n"
  "1:\n"
  "  movq 0(%rcx), %rbx\n"
  "  movq 8(%rcx), %rbp\n"
  "  movq 16(%rcx), %rdi\n"
  "  movq 24(%rcx), %rsi\n"
  "  movq 40(%rcx), %r12\n"
  "  movq 48(%rcx), %r13\n"
  "  movq 56(%rcx), %r14\n"
  "  movq 64(%rcx), %r15\n"
  "  ldmxcsr 80(%rcx)\n"
  "  fnclex\n"
  "  fldcw 84(%rcx)\n"
  "  movdqu 96(%rcx), %xmm6\n"
  "  movdqu 112(%rcx), %xmm7\n"
  "  movdqu 128(%rcx), %xmm8\n"
  "  movdqu 144(%rcx), %xmm9\n"
  "  movdqu 160(%rcx), %xmm10\n"
  "  movdqu 176(%rcx), %xmm11\n"
  "  movdqu 192(%rcx), %xmm12\n"
  "  movdqu 208(%rcx), %xmm13\n"
  "  movdqu 224(%rcx), %xmm14\n"
  "  movdqu 240(%rcx), %xmm15\n"
  "  movq 32(%rcx), %rsp\n"
  "  jmpq *72(%rcx)\n"
  );
#elif defined (__aarch64__)
//
// Offsets: 0 X19 to 88 X30 in pairs, 96 SP, 104 FPCR, 112 D8 to 168 D15.
//
__asm__ (
  "  .text\n"
  "  .globl " SET_JUMP "\n"
  "  .p2align 2\n"
  SET_JUMP ":\n"
  "  stp x19, x20, [x0, #0]\n"
  "  stp x21, x22, [x0, #16]\n"
  "  stp x23, x24, [x0, #32]\n"
  "  stp x25, x26, [x0, #48]\n"
  "  stp x27, x28, [x0, #64]\n"
  "  stp x29, x30, [x0, #80]\n"
  "  mov x1, sp\n"
  "  mrs x2, fpcr\n"
  "  stp x1, x2, [x0, #96]\n"
  "  stp d8, d9, [x0, #112]\n"
  "  stp d10, d11, [x0, #128]\n"
  "  stp d12, d13, [x0, #144]\n"
  "  stp d14, d15, [x0, #160]\n"
  "  mov w0, #0\n"
  "  ret\n"
  "\n"
  "  .globl " LONG_JUMP "\n"
  "  .p2align 2\n"
  LONG_JUMP ":\n"
  "  ldp x19, x20, [x0, #0]\n"
  "  ldp x21, x22, [x0, #16]\n"
  "  ldp x23, x24, [x0, #32]\n"
  "  ldp x25, x26, [x0, #48]\n"
  "  ldp x27, x28, [x0, #64]\n"
  "  ldp x29, x30, [x0, #80]\n"
  "  ldp x2, x3, [x0, #96]\n"
  "  mov sp, x2\n"
  "  msr fpcr, x3\n"
  "  ldp d8, d9, [x0, #112]\n"
  "  ldp d10, d11, [x0, #128]\n"
  "  ldp d12, d13, [x0, #144]\n"
  "  ldp d14, d15, [x0, #160]\n"
  "  cmp w1, #0\n"
  "  csinc w0, w1, wzr, ne\n"
  "  ret\n"
  );
#else
#error "setjmp and longjmp are written for x86-64 and AArch64"
#endif
