/** @file
  Driver load options (the boot manager's Driver#### variables and DriverOrder) and the device
  paths of files on a volume, as our applications build, find and read them.
**/
#pragma once

#include <DevicePath.h>
#include <GlobalVariable.h>

// What a Driver#### option of ours may occupy at most; larger ones are never ours.
constexpr UINTN  kLoadOptionMaxSize = 1024;
// Option numbers, and entries of DriverOrder, that a list here holds at most.
constexpr UINTN  kDriverOptionMaxCount = 512;

// "Driver####" with four upper-case hex digits, NUL-terminated.
struct DRIVER_OPTION_NAME {
  CHAR16    Text[11];
};

DRIVER_OPTION_NAME
DriverOptionName (
  UINT16  Number
  );

// The parts of a load option record. The description and the file path list point into the
// record; the description's characters may sit at any alignment.
struct LOAD_OPTION {
  UINT32                            Attributes;
  const UINT8                       *Description;        // CHAR16s, NUL-terminated
  UINTN                             DescriptionLength;   // characters, without the NUL
  const EFI_DEVICE_PATH_PROTOCOL    *FilePath;
  UINTN                             FilePathLength;      // bytes
};

// Device paths longer than this are taken for malformed ones.
constexpr UINTN  kDevicePathMaxSize = 4096;

// Lays out the device path of the file at FilePath (e.g. u"\\EFI\\libcDLL\\x.efi") on the volume
// whose device path is Volume: the volume's nodes up to its first end node, a file path node, an
// end node. The size written, or 0 when Volume is malformed or the path does not fit.
UINTN
BuildFileDevicePath (
  UINT8                           *Buffer,
  UINTN                           Capacity,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  const CHAR16                    *FilePath
  );

// Lays out an active load option for the file at FilePath on the volume whose device path is
// Volume (BuildFileDevicePath). The size written, or 0 when it does not fit.
UINTN
BuildDriverOption (
  UINT8                           *Buffer,
  UINTN                           Capacity,
  const CHAR16                    *Description,
  const EFI_DEVICE_PATH_PROTOCOL  *Volume,
  const CHAR16                    *FilePath
  );

// Splits a load option record, checking every length against Size; FALSE if malformed.
BOOLEAN
ParseLoadOption (
  const UINT8  *Data,
  UINTN        Size,
  LOAD_OPTION  *Option
  );

// Whether the last file path node of the option's first device path ends in the file FileName,
// compared without regard to ASCII case (FAT names have none).
BOOLEAN
LoadOptionFileIs (
  const LOAD_OPTION  &Option,
  const CHAR16       *FileName
  );

// The same for a well-formed device path, e.g. a loaded image's FilePath.
BOOLEAN
DevicePathFileIs (
  const EFI_DEVICE_PATH_PROTOCOL  *Path,
  const CHAR16                    *FileName
  );

// The size of a device path, end node included; 0 when it is malformed or longer than Limit.
UINTN
DevicePathSize (
  const EFI_DEVICE_PATH_PROTOCOL  *Path,
  UINTN                           Limit
  );

// The numbers of every Driver#### variable the firmware holds, in the order it lists them.
EFI_STATUS
ListDriverOptions (
  EFI_RUNTIME_SERVICES  *Runtime,
  UINT16                *Numbers,
  UINTN                 Capacity,
  UINTN                 *Count
  );

// A global variable into Buffer: its status (EFI_NOT_FOUND when absent), and *Size its size.
EFI_STATUS
ReadGlobalVariable (
  EFI_RUNTIME_SERVICES  *Runtime,
  const CHAR16          *Name,
  VOID                  *Buffer,
  UINTN                 Capacity,
  UINTN                 *Size,
  UINT32                *Attributes
  );
