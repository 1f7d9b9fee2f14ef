/** @file
  The PE image version of a file or a loaded image. Every field is read byte by byte: a loaded
  image's headers keep the file's layout, with no alignment promised.
**/
#include "ImageVersion.h"
#include <FirmwareTables.h>
#include <LittleEndian.h>

static constexpr UINTN   kPeOffsetAt           = 0x3C;     // e_lfanew in the MZ header
static constexpr UINTN   kOptionalHeaderAt     = 4 + 20;   // after "PE\0\0" and the COFF header
static constexpr UINT16  kPe32PlusMagic        = 0x20B;
static constexpr UINTN   kImageVersionAt       = 44;       // MajorImageVersion, then MinorImageVersion
static constexpr UINTN   kOptionalHeaderNeeded = kImageVersionAt + 4;

BOOLEAN
PeImageVersion (
  const VOID     *Base,
  UINTN          Size,
  IMAGE_VERSION  *Version
  )
{
  const UINT8  *Bytes = (const UINT8 *)Base;
  UINT32       Pe;

  if ((Bytes == NULL) || (Size < kPeOffsetAt + 4) || (Bytes[0] != 'M') || (Bytes[1] != 'Z')) {
    return FALSE;
  }

  Pe = ReadLittleEndian (Bytes + kPeOffsetAt, 4);
  if ((Pe > Size) || (Size - Pe < kOptionalHeaderAt + kOptionalHeaderNeeded) || (ReadLittleEndian (Bytes + Pe, 4) != 0x00004550)) {
    return FALSE;
  }

  Bytes += Pe + kOptionalHeaderAt;
  if (ReadLittleEndian (Bytes, 2) != kPe32PlusMagic) {
    return FALSE;
  }

  Version->Major = (UINT16)ReadLittleEndian (Bytes + kImageVersionAt, 2);
  Version->Minor = (UINT16)ReadLittleEndian (Bytes + kImageVersionAt + 2, 2);
  return TRUE;
}

BOOLEAN
LoadedImageVersion (
  EFI_HANDLE     Handle,
  IMAGE_VERSION  *Version
  )
{
  EFI_LOADED_IMAGE_PROTOCOL  *Image;

  if (EFI_ERROR (gBS->HandleProtocol (Handle, &gEfiLoadedImageProtocolGuid, (VOID **)&Image))) {
    return FALSE;
  }

  return PeImageVersion (Image->ImageBase, (UINTN)Image->ImageSize, Version);
}
