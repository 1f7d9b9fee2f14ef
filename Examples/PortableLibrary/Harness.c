/** @file
  The ledger library's own tests run in UEFI: an application in C built from the installed
  libcDLL SDK alone. It reaches the console through the system table of Uefi.h, resolves
  libcDLL's names with DllImportRunImage, and prints each of the library's checks with
  DllImportPrint: "ok NAME" or "FAIL NAME: DETAIL", then "N passed, N failed".

  The library (ledger/) is portable C that knows nothing of UEFI, built as it is.
**/
#include <Uefi.h>
#include <DllImport.h>

#include <stdio.h>
#include <string.h>

#include "ledger/ledger.h"

static int   mPassed;
static int   mFailed;

// Formatted before DllImportConstructor: snprintf needs none of libcDLL's names.
static char  mEarly[32];
static int   mEarlyLength;

static void
Report (
  void        *Context,
  int         Passed,
  const char  *Name,
  const char  *Detail
  )
{
  (void)Context;
  if (Passed) {
    mPassed++;
    DllImportPrint ("ok %s\n", Name);
  } else {
    mFailed++;
    DllImportPrint ("FAIL %s: %s\n", Name, Detail);
  }
}

static EFI_STATUS EFIAPI
RunTests (
  VOID  *ImageHandle,
  VOID  *SystemTable
  )
{
  int  Failed;

  (void)ImageHandle;
  (void)SystemTable;
  Report (NULL, mEarlyLength == 11 && strcmp (mEarly, "early:00042") == 0, "snprintf before DllImportConstructor", mEarly);
  Failed = ledger_self_test (Report, NULL);
  DllImportPrint ("%d passed, %d failed\n", mPassed, mFailed);
  return (Failed == 0 && mFailed == 0) ? EFI_SUCCESS : EFI_ABORTED;
}

EFI_STATUS EFIAPI
ImageEntry (
  EFI_HANDLE        ImageHandle,
  EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  SystemTable->ConOut->OutputString (SystemTable->ConOut, u"\r\n== PortableLibrary: the ledger library's tests ==\r\n");
  mEarlyLength = snprintf (mEarly, sizeof (mEarly), "%s:%05d", "early", 42);
  Status = DllImportRunImage (ImageHandle, SystemTable, RunTests);
  if (EFI_ERROR (Status) && (mPassed + mFailed == 0)) {
    SystemTable->ConOut->OutputString (SystemTable->ConOut, u"libcDLL is not loaded: \"load DllLink.efi\" and \"load libcDLL.efi\" first\r\n");
  }

  return Status;
}
