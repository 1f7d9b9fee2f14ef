/** @file
  Files on the volume an application was started from: its Loaded Image names the device, whose
  Simple File System protocol opens the volume.
**/
#include "Volume.h"
#include <FirmwareTables.h>
#include <LoadOption.h>
#include <SimpleFileSystem.h>

// The device the image was started from.
static EFI_STATUS
VolumeHandle (
  EFI_HANDLE  ImageHandle,
  EFI_HANDLE  *Volume
  )
{
  EFI_STATUS                 Status;
  EFI_LOADED_IMAGE_PROTOCOL  *LoadedImage;

  Status = gBS->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!EFI_ERROR (Status)) {
    *Volume = LoadedImage->DeviceHandle;
  }

  return Status;
}

static EFI_STATUS
OpenVolumeFile (
  EFI_HANDLE         ImageHandle,
  const CHAR16       *Path,
  EFI_FILE_PROTOCOL  **File
  )
{
  EFI_STATUS                       Status;
  EFI_HANDLE                       Volume;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL  *FileSystem;
  EFI_FILE_PROTOCOL                *Root;

  Status = VolumeHandle (ImageHandle, &Volume);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->HandleProtocol (Volume, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = FileSystem->OpenVolume (FileSystem, &Root);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = Root->Open (Root, File, Path, EFI_FILE_MODE_READ, 0);
  Root->Close (Root);
  return Status;
}

EFI_STATUS
ReadVolumeFile (
  EFI_HANDLE    ImageHandle,
  const CHAR16  *Path,
  VOID          **Data,
  UINTN         *Size
  )
{
  EFI_STATUS         Status;
  EFI_FILE_PROTOCOL  *File;
  UINT64             InfoBuffer[(sizeof (EFI_FILE_INFO) + 512) / sizeof (UINT64)];
  UINTN              InfoSize;

  Status = OpenVolumeFile (ImageHandle, Path, &File);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  InfoSize = sizeof (InfoBuffer);
  Status   = File->GetInfo (File, &gEfiFileInfoGuid, &InfoSize, InfoBuffer);
  if (!EFI_ERROR (Status)) {
    *Size  = ((EFI_FILE_INFO *)InfoBuffer)->FileSize;
    Status = gBS->AllocatePool (EfiBootServicesData, *Size, Data);
  }

  if (!EFI_ERROR (Status)) {
    Status = File->Read (File, Size, *Data);
    if (EFI_ERROR (Status)) {
      gBS->FreePool (*Data);
    }
  }

  File->Close (File);
  return Status;
}

// The device path of the file at Path on the image's volume, in a pool buffer.
static EFI_STATUS
VolumeFileDevicePath (
  EFI_HANDLE                ImageHandle,
  const CHAR16              *Path,
  EFI_DEVICE_PATH_PROTOCOL  **FilePath
  )
{
  EFI_STATUS                Status;
  EFI_HANDLE                Volume;
  EFI_DEVICE_PATH_PROTOCOL  *VolumePath;
  UINTN                     Capacity;
  UINTN                     PathLength;

  Status = VolumeHandle (ImageHandle, &Volume);
  if (!EFI_ERROR (Status)) {
    Status = gBS->HandleProtocol (Volume, &gEfiDevicePathProtocolGuid, (VOID **)&VolumePath);
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  // The volume's whole path, a file node and an end node: more than the file's path needs.
  for (PathLength = 0; Path[PathLength] != u'\0'; PathLength++) {
  }

  Capacity = DevicePathSize (VolumePath, kDevicePathMaxSize) + sizeof (EFI_DEVICE_PATH_PROTOCOL) * 2 + (PathLength + 1) * sizeof (CHAR16);
  Status   = gBS->AllocatePool (EfiBootServicesData, Capacity, (VOID **)FilePath);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (BuildFileDevicePath ((UINT8 *)*FilePath, Capacity, VolumePath, Path) == 0) {
    gBS->FreePool (*FilePath);
    return EFI_BAD_BUFFER_SIZE;
  }

  return EFI_SUCCESS;
}

//
// The file's device path goes to LoadImage with its bytes: the firmware records where the image
// came from in its Loaded Image, and Secure Boot's policy, which depends on the origin, sees it.
//
EFI_STATUS
LoadVolumeImage (
  EFI_HANDLE    ImageHandle,
  const CHAR16  *Path,
  EFI_HANDLE    *LoadedHandle
  )
{
  EFI_STATUS                Status;
  EFI_DEVICE_PATH_PROTOCOL  *FilePath;
  VOID                      *Data;
  UINTN                     Size;

  Status = VolumeFileDevicePath (ImageHandle, Path, &FilePath);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = ReadVolumeFile (ImageHandle, Path, &Data, &Size);
  if (EFI_ERROR (Status)) {
    gBS->FreePool (FilePath);
    return Status;
  }

  Status = gBS->LoadImage (FALSE, ImageHandle, FilePath, Data, Size, LoadedHandle);
  gBS->FreePool (Data);
  gBS->FreePool (FilePath);

  // Loaded, but barred from starting by the platform's security policy: nothing may start it.
  if (Status == EFI_SECURITY_VIOLATION) {
    gBS->UnloadImage (*LoadedHandle);
    *LoadedHandle = NULL;
  }

  return Status;
}
