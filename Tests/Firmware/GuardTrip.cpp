/** @file
  A test-only image that trips the stack guard the driver ships, in OVMF. It is built of the
  host tests' victim (Tests/Host/GuardVictim.cpp) and the driver's own guard and check
  (Library/LibC/libcDLL/StackGuard.cpp), both compiled exactly as the driver's routines are
  (-fstack-protector, the Microsoft scheme), and seeds the guard as the driver's entry does.

  Booted as \EFI\BOOT\BOOTX64.EFI (Scripts/firmware-test.sh --case guard-trip), it says where
  the check's trap lies, lets the victim write within its 16-byte array (which must return),
  then 64 bytes from the array's start, over the frame's copy of the guard. The check in the
  victim's epilogue must then stop on the invalid opcode of __security_check_cookie, before the
  victim returns through its damaged frame; the runner holds the firmware's exception dump to
  that address. Should the overrun return, the image says so and powers the machine off.
**/
#include <Console.h>
#include <GuardVictim.h>
#include <libcDLL.h>

// The driver's check (StackGuard.cpp), which the compiler calls in every guarded epilogue.
extern "C" VOID
__security_check_cookie (
  UINT64  Cookie
  );

// The first ud2 (0F 0B) of the check: where a mismatch stops. NULL if it has none nearby.
static const UINT8 *
CheckTrap (
  VOID
  )
{
  const UINT8  *Code = (const UINT8 *)(UINTN)&__security_check_cookie;

  for (UINTN Offset = 0; Offset + 1 < 64; Offset++) {
    if ((Code[Offset] == 0x0F) && (Code[Offset + 1] == 0x0B)) {
      return Code + Offset;
    }
  }

  return NULL;
}

// Never stack-protected itself: it seeds the guard its own frame would be checked against.
extern "C" __attribute__ ((no_stack_protector)) EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;
  const UINT8                *Trap;
  UINTN                      Result;

  // As the driver's entry seeds it (DriverEntry.cpp), before any guarded frame is live.
  gStackGuard = __builtin_ia32_rdtsc () ^ (UINT64)(UINTN)&gStackGuard;

  ConsoleInitialize (SystemTable);
  ConsolePrint ("libcDLL stack-guard trip\n");
  Image = NULL;
  SystemTable->BootServices->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image);
  Trap = CheckTrap ();
  if ((Image == NULL) || (Trap == NULL)) {
    ConsolePrint ("guard-trip: FAILED: %s\n", (Image == NULL) ? "no Loaded Image protocol" : "no ud2 in __security_check_cookie");
  } else {
    ConsolePrint (
      "guard-trip: image at 0x%lx, the check's trap at 0x%lx (+0x%lx)\n",
      (UINT64)(UINTN)Image->ImageBase,
      (UINT64)(UINTN)Trap,
      (UINT64)((UINTN)Trap - (UINTN)Image->ImageBase)
      );
    Result = OverrunStackArray (16);
    ConsolePrint ("guard-trip: 16 bytes, within the array: returned 0x%lx\n", (UINT64)Result);
    ConsolePrint ("guard-trip: 64 bytes, over the frame's copy of the guard: the check must stop it\n");
    Result = OverrunStackArray (64);
    ConsolePrint ("guard-trip: FAILED: the overrun returned 0x%lx; the guard did not trip\n", (UINT64)Result);
  }

  SystemTable->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  return EFI_SUCCESS;
}
