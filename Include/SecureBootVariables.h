/** @file
  The Secure Boot key variables and the time-based authenticated writes that change them, laid
  out as the UEFI specification defines them: PK and KEK (global variables), db and dbx (the
  image security database), the authentication descriptor in front of the data of such a
  write, and the signature lists that data consists of.
**/
#pragma once

#include "GlobalVariable.h"

// db and dbx.
inline constexpr EFI_GUID  gEfiImageSecurityDatabaseGuid = { 0xD719B2CB, 0x3D3A, 0x4596, { 0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F } };

// The types of signature list our key sets hold, and the signature type of the descriptor.
inline constexpr EFI_GUID  gEfiCertX509Guid   = { 0xA5C059A1, 0x94E4, 0x4AA7, { 0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72 } };
inline constexpr EFI_GUID  gEfiCertSha256Guid = { 0xC1C41626, 0x504C, 0x4092, { 0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28 } };
inline constexpr EFI_GUID  gEfiCertPkcs7Guid  = { 0x4AAFD29D, 0x68DF, 0x49EE, { 0x8A, 0xA9, 0x34, 0x7D, 0x37, 0x56, 0x65, 0xA7 } };

#define EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS  0x00000020
#define EFI_VARIABLE_APPEND_WRITE                           0x00000040

//
// "SetupMode": one byte, 1 while no PK is enrolled; any key variable may then be written.
//

//
// EFI_VARIABLE_AUTHENTICATION_2, in front of the data of a time-based authenticated write:
//   EFI_TIME                   TimeStamp;      // later than the variable's, unless appending
//   WIN_CERTIFICATE_UEFI_GUID  AuthInfo;       // Hdr.dwLength covers Hdr, CertType, CertData
// with
//   WIN_CERTIFICATE_UEFI_GUID: UINT32 dwLength; UINT16 wRevision; UINT16 wCertificateType;
//                              EFI_GUID CertType; UINT8 CertData[];   (a PKCS#7 SignedData)
// The variable's new data follows at TimeStamp + 16 + dwLength.
//
#define WIN_CERT_REVISION       0x0200
#define WIN_CERT_TYPE_EFI_GUID  0x0EF1

constexpr UINTN  kAuthenticationTimeStampSize = 16;   // sizeof (EFI_TIME)
constexpr UINTN  kWinCertificateUefiGuidSize  = 24;   // without CertData

//
// EFI_SIGNATURE_LIST, one after another in the data:
//   EFI_GUID  SignatureType;
//   UINT32    SignatureListSize;     // the whole list
//   UINT32    SignatureHeaderSize;   // bytes after this header, before the signatures
//   UINT32    SignatureSize;         // each: EFI_GUID SignatureOwner, then the signature
//
constexpr UINTN  kSignatureListHeaderSize = 28;
constexpr UINTN  kSignatureOwnerSize      = 16;
