/** @file
  The signed updates Enroll.efi and Revoke.efi write, as Scripts/keys.sh makes them
  (sign-efi-sig-list): read and checked before any write, so that a wrong or damaged file is
  named on the console instead of being left to the firmware's bare status.
**/
#include "Enroll.h"
#include <LittleEndian.h>

// With the time-based attribute set, SetVariable expects the data to begin with a time stamp and a
// signature, which is the layout ParseKeyUpdate checks.
static constexpr UINT32  kKeyAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                          EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;

const KEY_VARIABLE  gEnrollVariables[kEnrollCount] = {
  { u"db",  &gEfiImageSecurityDatabaseGuid, u"\\EFI\\libcDLL\\keys\\db.auth",  "db",  kKeyAttributes, KeyContentSignature },
  { u"KEK", &gEfiGlobalVariableGuid,        u"\\EFI\\libcDLL\\keys\\KEK.auth", "KEK", kKeyAttributes, KeyContentCertificate },
  { u"PK",  &gEfiGlobalVariableGuid,        u"\\EFI\\libcDLL\\keys\\PK.auth",  "PK",  kKeyAttributes, KeyContentOneCertificate },
};

const KEY_VARIABLE  gRevokeVariable = {
  u"dbx", &gEfiImageSecurityDatabaseGuid, u"\\EFI\\libcDLL\\keys\\dbx.auth", "dbx", kKeyAttributes | EFI_VARIABLE_APPEND_WRITE, KeyContentAny
};

static constexpr UINTN  kSha256Size = 32;

// Compares byte by byte, so Bytes may have any alignment inside the file. The caller makes sure
// that 16 bytes are there.
static BOOLEAN
GuidAt (
  const UINT8     *Bytes,
  const EFI_GUID  &Guid
  )
{
  const UINT8  *Expected = (const UINT8 *)&Guid;

  for (UINTN Index = 0; Index < sizeof (EFI_GUID); Index++) {
    if (Bytes[Index] != Expected[Index]) {
      return FALSE;
    }
  }

  return TRUE;
}

// The data is a time stamp, a certificate whose length covers its own header, then signature lists
// back to back. The returned text is a constant, not to be freed. After a failure *Update may be
// untouched or hold partial counts, so it is meaningful only when NULL is returned.
const CHAR8 *
ParseKeyUpdate (
  const UINT8  *Data,
  UINTN        Size,
  KEY_UPDATE   *Update
  )
{
  const UINT8  *Certificate = Data + kAuthenticationTimeStampSize;
  UINT32       CertificateSize;

  // This comes first because the fixed fields are read next, and because Size -
  // kAuthenticationTimeStampSize below must not wrap.
  if (Size < kAuthenticationTimeStampSize + kWinCertificateUefiGuidSize) {
    return "too short for an authentication descriptor";
  }

  CertificateSize = ReadLittleEndian (Certificate, 4);
  if ((ReadLittleEndian (Certificate + 4, 2) != WIN_CERT_REVISION) || (ReadLittleEndian (Certificate + 6, 2) != WIN_CERT_TYPE_EFI_GUID) ||
      !GuidAt (Certificate + 8, gEfiCertPkcs7Guid))
  {
    return "no time-based authentication descriptor (a signature list, not a signed update?)";
  }

  if ((CertificateSize <= kWinCertificateUefiGuidSize) || (CertificateSize > Size - kAuthenticationTimeStampSize)) {
    return "the descriptor's signature does not fit the file";
  }

  Update->TimeStamp.Year       = (UINT16)ReadLittleEndian (Data, 2);
  Update->TimeStamp.Month      = Data[2];
  Update->TimeStamp.Day        = Data[3];
  Update->TimeStamp.Hour       = Data[4];
  Update->TimeStamp.Minute     = Data[5];
  Update->TimeStamp.Second     = Data[6];
  Update->TimeStamp.Pad1       = Data[7];
  Update->TimeStamp.Nanosecond = ReadLittleEndian (Data + 8, 4);
  // The cast restores the sign of the zone offset: bytes C4 FF read as 0xFFC4, which becomes -60
  // minutes.
  Update->TimeStamp.TimeZone   = (INT16)ReadLittleEndian (Data + 12, 2);
  Update->TimeStamp.Daylight   = Data[14];
  Update->TimeStamp.Pad2       = Data[15];
  // With a 16-byte time stamp and a CertificateSize of 1000, the lists start at 1016.
  Update->DataOffset  = kAuthenticationTimeStampSize + CertificateSize;
  Update->ListCount   = 0;
  Update->X509Count   = 0;
  Update->Sha256Count = 0;
  Update->OtherCount  = 0;

  // Each pass advances by at least a list header, so the loop ends, and since no list may pass the
  // end, it ends exactly at Size. A file with nothing after the signature skips the loop and is
  // accepted with ListCount 0; the caller decides about that.
  for (UINTN At = Update->DataOffset; At < Size; ) {
    const UINT8  *List = Data + At;
    UINT32       ListSize;
    UINT32       HeaderSize;
    UINT32       SignatureSize;
    UINTN        Signatures;

    if (Size - At < kSignatureListHeaderSize) {
      return "the data ends inside a signature list's header";
    }

    ListSize      = ReadLittleEndian (List + 16, 4);
    HeaderSize    = ReadLittleEndian (List + 20, 4);
    SignatureSize = ReadLittleEndian (List + 24, 4);
    // The order matters: ListSize is known to cover the header before the header size is
    // subtracted from it.
    if ((ListSize > Size - At) || (ListSize < kSignatureListHeaderSize) || (HeaderSize > ListSize - kSignatureListHeaderSize)) {
      return "a signature list's size does not fit the data";
    }

    // Requiring more than the owner GUID also keeps zero out of the division. A SHA-256 list of
    // 124 bytes with no extra header leaves 124 - 28 = 96 bytes, two signatures of 48.
    if ((SignatureSize <= kSignatureOwnerSize) || ((ListSize - kSignatureListHeaderSize - HeaderSize) % SignatureSize != 0)) {
      return "a signature list is not a whole number of signatures";
    }

    Signatures = (ListSize - kSignatureListHeaderSize - HeaderSize) / SignatureSize;
    // An empty list passes the remainder test above, since 0 is a multiple of any size, so it
    // needs its own check.
    if (Signatures == 0) {
      return "a signature list holds no signature";
    }

    if (GuidAt (List, gEfiCertX509Guid)) {
      Update->X509Count += Signatures;
    } else if (GuidAt (List, gEfiCertSha256Guid)) {
      // Each entry is an owner GUID followed by the hash, so 16 + 32 = 48 bytes is the only size
      // accepted.
      if (SignatureSize != kSignatureOwnerSize + kSha256Size) {
        return "a SHA-256 list whose signatures are not 32-byte hashes";
      }

      Update->Sha256Count += Signatures;
    } else {
      Update->OtherCount += Signatures;
    }

    Update->ListCount++;
    At += ListSize;
  }

  return NULL;
}

const CHAR8 *
CheckKeyContent (
  const KEY_VARIABLE  &Variable,
  const KEY_UPDATE    &Update
  )
{
  if (Update.ListCount == 0) {
    return "it holds no signature list (it would delete the variable)";
  }

  switch (Variable.Needs) {
    case KeyContentOneCertificate:
      if ((Update.ListCount != 1) || (Update.X509Count != 1) || (Update.Sha256Count + Update.OtherCount != 0)) {
        return "PK must be exactly one X.509 certificate";
      }

      break;
    case KeyContentCertificate:
      if (Update.X509Count == 0) {
        return "KEK must hold an X.509 certificate: without one, no later update of db or dbx would be accepted";
      }

      break;
    case KeyContentSignature:
      if (Update.X509Count + Update.Sha256Count == 0) {
        return "db must hold a certificate or an image hash: with neither, no image would load";
      }

      break;
    case KeyContentAny:
      break;
  }

  return NULL;
}
