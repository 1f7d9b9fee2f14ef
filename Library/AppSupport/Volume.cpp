/** @file
  Files on the volume an application was started from: its Loaded Image names the device, whose
  Simple File System protocol opens the volume.
**/
#include "Volume.h"
#include <FirmwareTables.h>
#include <SimpleFileSystem.h>

static EFI_STATUS
OpenVolumeFile (
  EFI_HANDLE         ImageHandle,
  const CHAR16       *Path,
  EFI_FILE_PROTOCOL  **File
  )
{
  EFI_STATUS                       Status;
  EFI_LOADED_IMAGE_PROTOCOL        *LoadedImage;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL  *FileSystem;
  EFI_FILE_PROTOCOL                *Root;

  Status = gBS->HandleProtocol (ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->HandleProtocol (LoadedImage->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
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

EFI_STATUS
LoadVolumeImage (
  EFI_HANDLE    ImageHandle,
  const CHAR16  *Path,
  EFI_HANDLE    *LoadedHandle
  )
{
  EFI_STATUS  Status;
  VOID        *Data;
  UINTN       Size;

  Status = ReadVolumeFile (ImageHandle, Path, &Data, &Size);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Status = gBS->LoadImage (FALSE, ImageHandle, NULL, Data, Size, LoadedHandle);
  gBS->FreePool (Data);

  // Loaded, but barred from starting by the platform's security policy: nothing may start it.
  if (Status == EFI_SECURITY_VIOLATION) {
    gBS->UnloadImage (*LoadedHandle);
    *LoadedHandle = NULL;
  }

  return Status;
}
