/** @file
  The key enrollment application, Enroll.efi, and its revocation build, Revoke.efi
  (ENROLL_REVOKES): the signed updates they write, and how they read one before writing it.
**/
#pragma once

#include <SecureBootVariables.h>

//
// The keys a variable's update must hold. PK is the one certificate that signs KEK updates; KEK
// must hold a certificate, as every later update of db and dbx (Revoke.efi's) is verified with
// one, and once PK is written the firmware refuses every other KEK; db must let some image load.
//
enum KEY_CONTENT {
  KeyContentAny,              // dbx: any signatures
  KeyContentSignature,        // db: a certificate or an image hash
  KeyContentCertificate,      // KEK: at least one X.509 certificate
  KeyContentOneCertificate    // PK: exactly one X.509 certificate, and nothing else
};

// A Secure Boot variable, and the file on the volume that holds its signed update.
struct KEY_VARIABLE {
  const CHAR16      *Name;        // u"db"
  const EFI_GUID    *Guid;        // its vendor GUID
  const CHAR16      *Path;        // u"\\EFI\\libcDLL\\keys\\db.auth"
  const CHAR8       *Label;       // for the console: "db"
  UINT32            Attributes;   // of the write
  KEY_CONTENT       Needs;
};

// Enroll.efi's writes, in their order: db and KEK while the firmware is in setup mode, PK
// last, which ends setup mode.
constexpr UINTN  kEnrollCount = 3;
extern const KEY_VARIABLE  gEnrollVariables[kEnrollCount];
// Revoke.efi's write: an append to dbx.
extern const KEY_VARIABLE  gRevokeVariable;

// What a signed update (EFI_VARIABLE_AUTHENTICATION_2, then signature lists) holds.
struct KEY_UPDATE {
  EFI_TIME    TimeStamp;
  UINTN       DataOffset;        // where the signature lists start
  UINTN       ListCount;
  UINTN       X509Count;         // certificates
  UINTN       Sha256Count;       // image hashes
  UINTN       OtherCount;        // signatures of any other type
};

// Reads the Size bytes at Data as a signed update; NULL when it is one, else what is wrong.
// Every length is checked against Size, and the signature lists must fill the data exactly.
const CHAR8 *
ParseKeyUpdate (
  const UINT8  *Data,
  UINTN        Size,
  KEY_UPDATE   *Update
  );

//
// What makes a sound update unfit to be written to Variable, or NULL: no signature list (the
// write would delete the variable), or not the keys the variable needs.
//
const CHAR8 *
CheckKeyContent (
  const KEY_VARIABLE  &Variable,
  const KEY_UPDATE    &Update
  );
