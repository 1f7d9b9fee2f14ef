/** @file
  The firmware self-test: what its parts share.
**/
#pragma once

#include "Check.h"
#include <DllLinkTestProtocol.h>
#include <FirmwareTables.h>
#if defined (__x86_64__)
#include <ProcessorVariant.h>
#endif

// The images on the self-test's volume.
inline constexpr const CHAR16  *kProviderPath       = u"\\DllLinkTest.efi";
inline constexpr const CHAR16  *kDriverPath         = u"\\libcDLL.efi";
inline constexpr const CHAR16  *kImporterPath       = u"\\Importer.efi";
inline constexpr const CHAR16  *kImporterDriverPath = u"\\ImporterDriver.efi";

//
// What the runner left on the volume (Expectations.cpp).
//

// What the runner arranged for this boot (EXPECT.TXT).
struct SELF_TEST_EXPECT {
  BOOLEAN         SecureBoot;
  BOOLEAN         Installed;
  BOOLEAN         NotInstalled;
  BOOLEAN         OtherKeysRefused;
  BOOLEAN         Revoked;
  const CHAR16    *Refused;     // kProviderPath, kDriverPath or NULL
#if defined (__x86_64__)
  BOOLEAN         VariantGiven;
  LIBC_VARIANT    Variant;
#endif
};

extern SELF_TEST_EXPECT  gExpect;

// The host's clock in seconds since 1970, as the runner wrote it on the volume; -1 if absent.
extern INT64  gHostTime;

// Whether Left is the RightLength bytes at Right. Imports are not resolved while the lifecycle
// checks run, so they compare names themselves.
BOOLEAN
SameName (
  const CHAR8  *Left,
  const CHAR8  *Right,
  UINTN        RightLength
  );

// A small text file from the volume, NUL-terminated, without trailing white space.
BOOLEAN
ReadText (
  const CHAR16  *Path,
  CHAR8         *Text,
  UINTN         Capacity
  );

INT64
ReadHostTime (
  VOID
  );

VOID
ReadExpectations (
  VOID
  );

//
// The driver's lifecycle against the provider (Lifecycle.cpp).
//

// The test build's protocol; NULL with the shipped provider.
extern DLL_LINK_TEST_PROTOCOL  *gLinkTest;

const CHAR8 *
OperationName (
  DLL_LINK_OPERATION  Operation
  );

// LoadImage of the provider or the driver; when the runner expects that image refused, checks
// the refusal instead, and the image is not there to start (FALSE).
BOOLEAN
LoadChecked (
  const CHAR16  *Path,
  EFI_HANDLE    *Handle
  );

VOID
CheckImportFails (
  VOID
  );

BOOLEAN
CheckWithoutProvider (
  VOID
  );

BOOLEAN
StartProvider (
  VOID
  );

BOOLEAN
StartDriver (
  VOID
  );

VOID
CheckDriverVersion (
  VOID
  );

VOID
CheckUnload (
  VOID
  );

//
// The imports (Imports.cpp), the groups of checks on them (Groups.cpp), and other importing
// images (Importers.cpp).
//

// Whether the provider resolves Name from libcDLL's table, as any importer finds out: a row of
// the self-test's own for the name resolves, and is released again.
BOOLEAN
ResolvesFromDriver (
  DLL_LINK_PROTOCOL  *Link,
  const CHAR8        *Name
  );

BOOLEAN
DriverRegistered (
  DLL_LINK_PROTOCOL  *Link
  );

VOID
ImportAll (
  VOID
  );

VOID
RunGroups (
  VOID
  );

VOID
CheckImportersThatLeave (
  VOID
  );

//
// The machine: Secure Boot (SecureBoot.cpp), the processor's variant (Variant.cpp), the drivers
// the firmware loads (Installed.cpp).
//
VOID
CheckSecureBoot (
  VOID
  );

#if defined (__x86_64__)
VOID
CheckVariant (
  VOID
  );

// After DllImportConstructor: the variant this image's own string routines (the companion's) run.
VOID
CheckCompanionVariant (
  VOID
  );
#endif

BOOLEAN
DriversAtStart (
  VOID
  );

VOID
CheckDriverOptions (
  UINTN  Expected
  );

VOID
CheckRevoked (
  VOID
  );

//
// The groups of checks on the imported routines, each calling them by their C names.
//
VOID
CheckStubs (
  VOID
  );

VOID
CheckHeap (
  VOID
  );

VOID
CheckStrings (
  VOID
  );

VOID
CheckClasses (
  VOID
  );

VOID
CheckTime (
  VOID
  );

VOID
CheckInet (
  VOID
  );

VOID
CheckSort (
  VOID
  );

//
// Resolves a region whose row 1 has its slot on the GUID both rows name, runs Unload (which
// unloads libcDLL), and checks that both slots were cleared; then releases the region.
//
VOID
CheckSlotOnItsGuidAcrossUnload (
  VOID (*Unload)(VOID)
  );

// The import library's own routines, which need no export.
VOID
CheckJumps (
  VOID
  );

VOID
CheckMath (
  VOID
  );

VOID
CheckStackProbes (
  VOID
  );

// Sizes no object can have, spread over [2^63 - 16, 2^64 - 1]: every size of the range's first
// 4 KiB and last 8 KiB (where a pool that rounds the request wraps it), and steps of 2^53 between.
constexpr UINTN  kUnservableSizeCount = 4112 + 8192 + 1024;

UINT64
UnservableSize (
  UINTN  Index
  );

// A heap block's header: the bytes 'c' 'm' 'h' 'd', then the requested size at block - 8.
BOOLEAN
HasHeapHeader (
  const VOID  *Block,
  UINT64      Size
  );
