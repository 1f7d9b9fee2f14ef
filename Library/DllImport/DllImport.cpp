/** @file
  The import library: the C names of libcDLL as thunks, one slot per name, and the import
  region listing each name with its slot.

  A thunk is a jump through its slot, so the caller's arguments (printf's and sscanf's variable
  ones included) reach the routine exactly as they were passed, and the routine returns straight
  to the caller. A slot that is NULL (never resolved, released, or its library unloaded) makes
  the thunk stop on ud2 instead of jumping to address 0. The thunks use RAX as scratch: it is
  volatile and carries no argument in the UEFI calling convention. AArch64's thunks are in
  AArch64/Thunks.h; there a NULL slot stops on brk. The gnu-efi build's, which enter each name
  in the ELF platform's convention, are in Elf/Thunks.h.
**/
#include "DllImport.h"
#include <Companion.h>
#include <Variant.h>

// What importing images expect of libcDLL, listed on their side rather than taken from the
// driver's sources: the self-test checks the driver's table against it. Every name has its slot
// and import row. Most names are also the importer's C name, a thunk through the slot; the
// names the companion serves itself (a real routine where the driver's is a fixed-result stub)
// are imported all the same, so that the table is checked whole, but their C name is the
// companion's, and the driver's routine is reached through DllImportAddress.
#define LIBC_THUNKED_IMPORTS(NAME)                                                            \
  NAME (__errno_location) NAME (abort) NAME (free) NAME (getegid) NAME (getenv) NAME (geteuid) \
  NAME (getgid) NAME (getpid) NAME (gettimeofday) NAME (getuid) NAME (gmtime) NAME (inet_pton) \
  NAME (isalnum) NAME (isdigit) NAME (isspace) NAME (isupper) NAME (isxdigit) NAME (malloc)    \
  NAME (memcmp) NAME (memset) NAME (qsort) NAME (realloc) NAME (secure_getenv) NAME (stat)     \
  NAME (strchr) NAME (strcmp) NAME (strcspn) NAME (strncasecmp) NAME (strrchr) NAME (strspn)   \
  NAME (time) NAME (tolower)
#define LIBC_COMPANION_IMPORTS(NAME)                                                          \
  NAME (fclose) NAME (fopen) NAME (fread) NAME (fwrite) NAME (printf) NAME (sscanf)            \
  NAME (strerror) NAME (strtol) NAME (strtoul)
#define LIBC_IMPORTS(NAME)  LIBC_THUNKED_IMPORTS (NAME) LIBC_COMPANION_IMPORTS (NAME)

// The slots are the object's own (static): the thunks below address them by their assembler
// names, which no other object can link against.
#define DEFINE_SLOT(Name)  static constinit VOID *mSlot_##Name __asm__ ("DllImportSlot_" #Name) = NULL;
LIBC_IMPORTS (DEFINE_SLOT)

// A COFF thunk's entry: a global function symbol, aligned; each processor's lines follow it.
#define THUNK_ENTRY(Name)                         \
  "  .text\n"                                     \
  "  .globl " #Name "\n"                          \
  "  .def " #Name "; .scl 2; .type 32; .endef\n"  \
  "  .p2align 4\n"                                \
  #Name ":\n"

#if defined (__aarch64__)
#include "AArch64/Thunks.h"
#elif defined (DLL_IMPORT_ELF)
#include "Elf/Thunks.h"
#else
#define DEFINE_THUNK(Name)                        \
  __asm__ (                                       \
    THUNK_ENTRY (Name)                            \
    "  movq DllImportSlot_" #Name "(%rip), %rax\n" \
    "  testq %rax, %rax\n"                        \
    "  jz 1f\n"                                   \
    "  jmpq *%rax\n"                              \
    "1:\n"                                        \
    "  ud2\n"                                     \
    );
#endif
LIBC_THUNKED_IMPORTS (DEFINE_THUNK)

#define IMPORT_ROW(Name)  { #Name, &gLibcDLLLibraryGuid, &mSlot_##Name },
static constinit const DLL_IMPORT_ENTRY  kRows[] = { LIBC_IMPORTS (IMPORT_ROW) };
static constexpr UINTN                   kRowCount = sizeof (kRows) / sizeof (kRows[0]);

static DLL_LINK_PROTOCOL  *mLink;

static EFI_STATUS
ReleaseNames (
  EFI_HANDLE  ImageHandle
  )
{
  EFI_STATUS  Status;

  if (mLink == NULL) {
    return EFI_NOT_STARTED;
  }

  Status = mLink->ReleaseImports (ImageHandle, kRows, kRows + kRowCount);
  mLink  = NULL;
  return Status;
}

extern "C" EFI_STATUS EFIAPI
DllImportConstructor (
  EFI_HANDLE  ImageHandle,
  VOID        *SystemTable
  )
{
  EFI_STATUS  Status;

  // The companion's string routines run the variant the driver's entry would choose here.
  LibC::ChooseVariant ();

  // The console, the volume and exit's way out, whether or not the names resolve.
  Companion::gSystemTable    = static_cast<EFI_SYSTEM_TABLE *> (SystemTable);
  Companion::gImageHandle    = ImageHandle;
  Companion::gReleaseImports = ReleaseNames;
  if (mLink != NULL) {
    return EFI_ALREADY_STARTED;
  }

  Status = static_cast<EFI_SYSTEM_TABLE *> (SystemTable)->BootServices->LocateProtocol (&gDllLinkProtocolGuid, NULL, (VOID **)&mLink);
  if (EFI_ERROR (Status)) {
    mLink = NULL;
    return Status;
  }

  //
  // All or nothing: an image with some of the names would call into a library that is not
  // there as it expects. The region is released again, so that the provider keeps no record of
  // it, and every slot is cleared even if a provider left one filled.
  //
  Status = mLink->ResolveImports (ImageHandle, kRows, kRows + kRowCount);
  if (EFI_ERROR (Status)) {
    mLink->ReleaseImports (ImageHandle, kRows, kRows + kRowCount);
    mLink = NULL;
    for (const DLL_IMPORT_ENTRY &Row : kRows) {
      *Row.Slot = NULL;
    }
  }

  return Status;
}

// What the streams hold is written and the files closed first, while errno is still in reach.
extern "C" EFI_STATUS EFIAPI
DllImportDestructor (
  EFI_HANDLE  ImageHandle
  )
{
  if (Companion::gCloseStreams != NULL) {
    Companion::gCloseStreams (TRUE);
  }

  return ReleaseNames (ImageHandle);
}

//
// DllImportRunImage: the constructor, the image's own entry, and the destructor when the image
// will be unloaded. A resident driver's Unload handler is wrapped so that the names are released
// once it has agreed to go.
//
static EFI_IMAGE_UNLOAD  mImageUnload;

static EFI_STATUS DLL_IMPORT_FIRMWARE_API
UnloadThenRelease (
  EFI_HANDLE  ImageHandle
  )
{
  EFI_STATUS  Status = mImageUnload (ImageHandle);

  if (!EFI_ERROR (Status)) {
    DllImportDestructor (ImageHandle);
  }

  return Status;
}

extern "C" EFI_STATUS EFIAPI
DllImportRunImage (
  EFI_HANDLE       ImageHandle,
  VOID             *SystemTable,
  DLL_IMPORT_MAIN  Main
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  Status = DllImportConstructor (ImageHandle, SystemTable);
  if (!EFI_ERROR (Status)) {
    Status = Main (ImageHandle, SystemTable);
  }

  // Without its Loaded Image protocol nothing says the image stays: it releases. An image that
  // goes returns from Main as C's main does, into exit's handlers.
  if (EFI_ERROR (Status) ||
      EFI_ERROR (static_cast<EFI_SYSTEM_TABLE *> (SystemTable)->BootServices->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image)) ||
      (Image->ImageCodeType == EfiLoaderCode))
  {
    if (Companion::gRunExitHandlers != NULL) {
      Companion::gRunExitHandlers ();
    }

    DllImportDestructor (ImageHandle);
    return Status;
  }

  // A driver without an Unload handler is never unloaded, and keeps its names.
  if (Image->Unload != NULL) {
    mImageUnload  = Image->Unload;
    Image->Unload = UnloadThenRelease;
  }

  return Status;
}

const DLL_IMPORT_ENTRY *
DllImportRows (
  UINTN  *Count
  )
{
  *Count = kRowCount;
  return kRows;
}

UINTN
DllImportResolvedCount (
  VOID
  )
{
  UINTN  Resolved = 0;

  for (const DLL_IMPORT_ENTRY &Row : kRows) {
    Resolved += (*Row.Slot != NULL) ? 1 : 0;
  }

  return Resolved;
}

VOID *
DllImportAddress (
  const CHAR8  *Name
  )
{
  for (const DLL_IMPORT_ENTRY &Row : kRows) {
    if (Companion::strncmp (Row.Name, Name, (LibC::size_t)-1) == 0) {
      return *Row.Slot;
    }
  }

  return NULL;
}
