/** @file
  The UEFI definitions used by this project: base types, status codes, the system table, the
  boot- and runtime-services tables and the protocols our images touch, written for this project
  from the definitions UEFI publishes. Only what the code here uses is declared, but every table
  is laid out completely up to the last member used, so offsets match the firmware's.

  C and C++ alike: the SDK installs it for importers in either. C++ alone gets CompareGuid and
  the GUIDs as constants; C has the GUIDs' values as initializers (EFI_..._GUID).
**/
#pragma once

//
// Every interface the firmware calls, or that other images call, uses the UEFI convention. On
// x64 that is the Microsoft x64 one; spelling it out also makes the host build of the same
// sources speak it. On AArch64 it is the standard AAPCS64, the compiler's own.
//
#if defined (__aarch64__)
#define EFIAPI
#else
// On x64 this passes the first four integer or pointer arguments in RCX, RDX, R8 and R9. A
// Linux-hosted compiler would otherwise use RDI, RSI, RDX and RCX, so a callback or table member
// declared without EFIAPI would read its arguments from the wrong registers.
#define EFIAPI __attribute__((ms_abi))
#endif

typedef unsigned char      UINT8;
typedef signed char        INT8;
typedef unsigned short     UINT16;
typedef short              INT16;
typedef unsigned int       UINT32;
typedef int                INT32;
// long long is 64 bits wide whether the target's long is 32 or 64 bits, so the table layouts do
// not depend on the compiler's data model.
typedef unsigned long long UINT64;
typedef long long          INT64;
typedef UINT64             UINTN;
typedef INT64              INTN;
typedef char               CHAR8;
#ifdef __cplusplus
// A distinct type in C++, so u"" literals match it without a cast, while a UINT16 pointer does not
// convert to a CHAR16 pointer implicitly.
typedef char16_t           CHAR16;
#else
typedef __CHAR16_TYPE__    CHAR16;     // what a u"" literal is made of in C11
#endif
// One byte, and unlike bool it truncates: storing 0x100 gives 0, which reads as FALSE. Compare a
// wider mask with 0 before storing the result here.
typedef unsigned char      BOOLEAN;
typedef void               VOID;

// Layout checks, in either language.
#ifdef __cplusplus
#define UEFI_LAYOUT_CHECK(Condition, Text)  static_assert (Condition, Text)
#else
#define UEFI_LAYOUT_CHECK(Condition, Text)  __extension__ _Static_assert (Condition, Text)
#endif

// Enumerations are 32-bit: in C++ of that underlying type, in C a UINT32 beside the constants.
#ifdef __cplusplus
#define UEFI_ENUM(Name)  enum Name : UINT32
#else
// The typedef ends before the braces, so the constants land in an unnamed enum: UEFI_ENUM (X) {
// ... }; becomes typedef UINT32 X; enum { ... };. Members and parameters of type X therefore stay
// 4 bytes wide, whatever size the C compiler picks for an enum.
#define UEFI_ENUM(Name)  typedef UINT32 Name; enum
#endif

// The offsets checked further down count 8 bytes for each pointer and UINTN, so a 32-bit target
// has to stop here.
UEFI_LAYOUT_CHECK (sizeof (UINTN) == 8 && sizeof (VOID *) == 8, "64-bit processors only");

#define TRUE   ((BOOLEAN)1)
#define FALSE  ((BOOLEAN)0)
#ifndef NULL
#ifdef __cplusplus
// In C++ a VOID pointer does not convert implicitly to other pointer types, so the C form below
// would not compile when assigned to them.
#define NULL  nullptr
#else
#define NULL  ((VOID *)0)
#endif
#endif

// Every structure by its name alone, in C as in C++.
typedef struct EFI_GUID EFI_GUID;
typedef struct EFI_TIME EFI_TIME;
typedef struct EFI_TIME_CAPABILITIES EFI_TIME_CAPABILITIES;
typedef struct EFI_TABLE_HEADER EFI_TABLE_HEADER;
// Still incomplete after this header: the members come from SimpleTextInput.h. The system table
// holds just a pointer to it, so its layout is settled without them, but code that calls through
// ConIn must include that header.
typedef struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
typedef struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
typedef struct EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH_PROTOCOL;
typedef struct EFI_MEMORY_DESCRIPTOR EFI_MEMORY_DESCRIPTOR;    // read by no image here: only the map key matters
typedef struct EFI_RUNTIME_SERVICES EFI_RUNTIME_SERVICES;
typedef struct EFI_BOOT_SERVICES EFI_BOOT_SERVICES;
typedef struct EFI_CONFIGURATION_TABLE EFI_CONFIGURATION_TABLE;
typedef struct EFI_SYSTEM_TABLE EFI_SYSTEM_TABLE;
typedef struct EFI_LOADED_IMAGE_PROTOCOL EFI_LOADED_IMAGE_PROTOCOL;

typedef UINTN  EFI_STATUS;
// Handles and events are both plain VOID pointers, so the compiler accepts one for the other, and
// also accepts the address of a handle where the handle itself is meant.
typedef VOID   *EFI_HANDLE;
typedef VOID   *EFI_EVENT;
typedef UINTN  EFI_TPL;

// Task priority levels.
#define TPL_APPLICATION  4
// A larger number is a higher priority: code at TPL_CALLBACK holds off notifications queued at 8
// or below until the level drops again.
#define TPL_CALLBACK     8
#define TPL_NOTIFY       16
#define TPL_HIGH_LEVEL   31
typedef UINT64 EFI_PHYSICAL_ADDRESS;

// The first three members are little-endian integers and Data4 is plain bytes, so memory order
// differs from the written form: 09576E91-6D3F-11D2-8E39-... is stored as 91 6E 57 09, 3F 6D, D2
// 11, 8E 39 and so on.
struct EFI_GUID {
  UINT32    Data1;
  UINT16    Data2;
  UINT16    Data3;
  UINT8     Data4[8];
};

UEFI_LAYOUT_CHECK (sizeof (EFI_GUID) == 16, "EFI_GUID is 16 bytes");

#ifdef __cplusplus
// True means equal, the opposite sense of memcmp's 0. Comparing member by member, without casting
// to bytes or wider words, keeps it usable in constant expressions.
constexpr bool
CompareGuid (
  const EFI_GUID  &A,
  const EFI_GUID  &B
  )
{
  for (UINTN Index = 0; Index < 8; Index++) {
    if (A.Data4[Index] != B.Data4[Index]) {
      return false;
    }
  }

  return A.Data1 == B.Data1 && A.Data2 == B.Data2 && A.Data3 == B.Data3;
}
#endif

//
// Status codes. An error has the top bit set.
//
#define EFI_ERROR_BIT  (1ULL << 63)
// EFIERR (5) is 0x8000000000000005. The code without the top bit is a different status: 2 is the
// warning EFI_WARN_DELETE_FAILURE, while EFIERR (2) is EFI_INVALID_PARAMETER.
#define EFIERR(Code)   (EFI_ERROR_BIT | (Code))

// Warnings are nonzero without the top bit, so they pass this test as non-errors. Where a warning
// matters, compare with EFI_SUCCESS instead.
#define EFI_ERROR(Status)  (((Status) & EFI_ERROR_BIT) != 0)

#define EFI_SUCCESS               0ULL
#define EFI_LOAD_ERROR            EFIERR (1)
#define EFI_INVALID_PARAMETER     EFIERR (2)
#define EFI_UNSUPPORTED           EFIERR (3)
#define EFI_BAD_BUFFER_SIZE       EFIERR (4)
#define EFI_BUFFER_TOO_SMALL      EFIERR (5)
#define EFI_NOT_READY             EFIERR (6)
#define EFI_DEVICE_ERROR          EFIERR (7)
#define EFI_WRITE_PROTECTED       EFIERR (8)
#define EFI_OUT_OF_RESOURCES      EFIERR (9)
#define EFI_VOLUME_CORRUPTED      EFIERR (10)
#define EFI_VOLUME_FULL           EFIERR (11)
#define EFI_NO_MEDIA              EFIERR (12)
#define EFI_MEDIA_CHANGED         EFIERR (13)
#define EFI_NOT_FOUND             EFIERR (14)
#define EFI_ACCESS_DENIED         EFIERR (15)
#define EFI_NO_RESPONSE           EFIERR (16)
#define EFI_NO_MAPPING            EFIERR (17)
#define EFI_TIMEOUT               EFIERR (18)
#define EFI_NOT_STARTED           EFIERR (19)
#define EFI_ALREADY_STARTED       EFIERR (20)
#define EFI_ABORTED               EFIERR (21)
#define EFI_ICMP_ERROR            EFIERR (22)
#define EFI_TFTP_ERROR            EFIERR (23)
#define EFI_PROTOCOL_ERROR        EFIERR (24)
#define EFI_INCOMPATIBLE_VERSION  EFIERR (25)
#define EFI_SECURITY_VIOLATION    EFIERR (26)
#define EFI_CRC_ERROR             EFIERR (27)

//
// Memory.
//
UEFI_ENUM (EFI_MEMORY_TYPE) {
  // Values follow from position and are passed to the firmware as numbers: EfiLoaderData is 2,
  // EfiBootServicesData 4, EfiConventionalMemory 7. Inserting or dropping an entry would silently
  // renumber those after it.
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiMaxMemoryType
};

UEFI_ENUM (EFI_ALLOCATE_TYPE) {
  AllocateAnyPages,
  AllocateMaxAddress,
  AllocateAddress,
  MaxAllocateType
};

UEFI_ENUM (EFI_INTERFACE_TYPE) {
  EFI_NATIVE_INTERFACE
};

UEFI_ENUM (EFI_LOCATE_SEARCH_TYPE) {
  // Selects which arguments LocateHandleBuffer looks at: ByProtocol (2) uses Protocol, AllHandles
  // (0) uses neither Protocol nor SearchKey.
  AllHandles,
  ByRegisterNotify,
  ByProtocol
};

UEFI_ENUM (EFI_RESET_TYPE) {
  EfiResetCold,
  EfiResetWarm,
  EfiResetShutdown,
  EfiResetPlatformSpecific
};

//
// Time.
//
struct EFI_TIME {
  UINT16    Year;          // 1900 - 9999
  UINT8     Month;         // 1 - 12
  UINT8     Day;           // 1 - 31
  UINT8     Hour;          // 0 - 23
  UINT8     Minute;        // 0 - 59
  UINT8     Second;        // 0 - 59
  // Year and the five single bytes fill offsets 0 to 6; this byte brings Nanosecond to its 4-byte
  // boundary at 8. Pad2 likewise rounds the record up to 16.
  UINT8     Pad1;
  UINT32    Nanosecond;
  // Counted as UTC minus local time, so zones behind UTC are positive: eight hours behind is 480.
  // Valid offsets lie within -1440 to 1440, which keeps 2047 free as the marker for an unspecified
  // zone.
  INT16     TimeZone;      // minutes, or EFI_UNSPECIFIED_TIMEZONE
  UINT8     Daylight;
  UINT8     Pad2;
};

UEFI_LAYOUT_CHECK (sizeof (EFI_TIME) == 16, "EFI_TIME is 16 bytes");

#define EFI_UNSPECIFIED_TIMEZONE  2047

struct EFI_TIME_CAPABILITIES {
  UINT32     Resolution;
  UINT32     Accuracy;
  BOOLEAN    SetsToZero;
};

//
// Tables.
//
struct EFI_TABLE_HEADER {
  // The header takes 8 + 4 * 4 = 24 bytes, which is why the first service of both tables below
  // sits at offset 24.
  UINT64    Signature;
  UINT32    Revision;
  UINT32    HeaderSize;
  UINT32    CRC32;
  UINT32    Reserved;
};

// Holds the place of a service that is not called here, one pointer wide. To start using one, give
// the member its real signature in the same position; calling it through this type would pass no
// arguments.
typedef VOID (EFIAPI *EFI_UNUSED_SERVICE)(VOID);

// Events: the one kind our images create, and its notification function.
#define EVT_SIGNAL_EXIT_BOOT_SERVICES  0x00000201
typedef VOID (EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER      Hdr;
  EFI_STATUS (EFIAPI    *GetTime)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
  EFI_UNUSED_SERVICE    SetTime;
  EFI_UNUSED_SERVICE    GetWakeupTime;
  EFI_UNUSED_SERVICE    SetWakeupTime;
  EFI_UNUSED_SERVICE    SetVirtualAddressMap;
  EFI_UNUSED_SERVICE    ConvertPointer;
  // DataSize counts bytes: the buffer's capacity going in, the variable's size coming out. With
  // too small a buffer the call returns EFI_BUFFER_TOO_SMALL and sets the size needed, so a first
  // call with 0 can size the allocation.
  EFI_STATUS (EFIAPI    *GetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data);
  // Walks the variables by feeding each returned name and GUID into the next call. It starts from
  // an empty name and ends with EFI_NOT_FOUND; the name buffer must keep the previous name if it
  // is enlarged on the way. The size is in bytes, not characters.
  EFI_STATUS (EFIAPI    *GetNextVariableName)(UINTN *VariableNameSize, CHAR16 *VariableName, EFI_GUID *VendorGuid);
  EFI_STATUS (EFIAPI    *SetVariable)(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes, UINTN DataSize, const VOID *Data);
  EFI_UNUSED_SERVICE    GetNextHighMonotonicCount;
  VOID (EFIAPI          *ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData);
  EFI_UNUSED_SERVICE    UpdateCapsule;
  EFI_UNUSED_SERVICE    QueryCapsuleCapabilities;
  EFI_UNUSED_SERVICE    QueryVariableInfo;
};

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER      Hdr;

  // Returns the level in force before, which is what RestoreTPL must be given. Nested raises are
  // therefore undone in reverse order.
  EFI_TPL (EFIAPI       *RaiseTPL)(EFI_TPL NewTpl);
  VOID (EFIAPI          *RestoreTPL)(EFI_TPL OldTpl);

  EFI_UNUSED_SERVICE    AllocatePages;
  EFI_UNUSED_SERVICE    FreePages;
  // MapKey names the state of the map at this call. Allocating or freeing memory afterwards makes
  // it stale, and ExitBootServices then refuses it, so the map has to be fetched again. Entries
  // are stepped through by DescriptorSize, which may exceed the structure's own size.
  EFI_STATUS (EFIAPI    *GetMemoryMap)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap, UINTN *MapKey, UINTN *DescriptorSize, UINT32 *DescriptorVersion);
  EFI_STATUS (EFIAPI    *AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  EFI_STATUS (EFIAPI    *FreePool)(VOID *Buffer);

  EFI_STATUS (EFIAPI    *CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext, EFI_EVENT *Event);
  EFI_UNUSED_SERVICE    SetTimer;
  // Index receives the zero-based position of the signaled event. The wait is allowed at
  // TPL_APPLICATION alone, so it cannot be used from a notification function.
  EFI_STATUS (EFIAPI    *WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
  EFI_UNUSED_SERVICE    SignalEvent;
  EFI_STATUS (EFIAPI    *CloseEvent)(EFI_EVENT Event);
  EFI_UNUSED_SERVICE    CheckEvent;

  // A handle that is NULL on entry is created and returned through Handle. The firmware records
  // the Interface pointer itself, so what it points to must stay in place until the protocol is
  // uninstalled with that same pointer.
  EFI_STATUS (EFIAPI    *InstallProtocolInterface)(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
  EFI_UNUSED_SERVICE    ReinstallProtocolInterface;
  EFI_STATUS (EFIAPI    *UninstallProtocolInterface)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface);
  EFI_STATUS (EFIAPI    *HandleProtocol)(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  // An 8-byte slot at offset 160; without it LoadImage would slip from 200 to 192.
  VOID                  *Reserved;
  EFI_UNUSED_SERVICE    RegisterProtocolNotify;
  EFI_UNUSED_SERVICE    LocateHandle;
  EFI_UNUSED_SERVICE    LocateDevicePath;
  EFI_UNUSED_SERVICE    InstallConfigurationTable;

  // With a NULL SourceBuffer the image is read from DevicePath. EFI_SECURITY_VIOLATION is special
  // among the errors: the image is loaded and ImageHandle is valid, so the caller still has to
  // unload it.
  EFI_STATUS (EFIAPI    *LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle, EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer, UINTN SourceSize, EFI_HANDLE *ImageHandle);
  EFI_STATUS (EFIAPI    *StartImage)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize, CHAR16 **ExitData);
  EFI_STATUS (EFIAPI    *Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize, CHAR16 *ExitData);
  EFI_STATUS (EFIAPI    *UnloadImage)(EFI_HANDLE ImageHandle);
  EFI_STATUS (EFIAPI    *ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);

  EFI_UNUSED_SERVICE    GetNextMonotonicCount;
  EFI_STATUS (EFIAPI    *Stall)(UINTN Microseconds);
  // Timeout is in seconds, unlike Stall's microseconds, and 0 turns the watchdog off.
  EFI_STATUS (EFIAPI    *SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize, CHAR16 *WatchdogData);

  EFI_UNUSED_SERVICE    ConnectController;
  EFI_UNUSED_SERVICE    DisconnectController;

  EFI_UNUSED_SERVICE    OpenProtocol;
  EFI_UNUSED_SERVICE    CloseProtocol;
  EFI_UNUSED_SERVICE    OpenProtocolInformation;

  EFI_UNUSED_SERVICE    ProtocolsPerHandle;
  // The handle array comes from pool memory and belongs to the caller, who releases it with
  // FreePool. LocateProtocol below instead returns an interface still owned by its producer, which
  // must not be freed.
  EFI_STATUS (EFIAPI    *LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer);
  EFI_STATUS (EFIAPI    *LocateProtocol)(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  EFI_UNUSED_SERVICE    InstallMultipleProtocolInterfaces;
  EFI_UNUSED_SERVICE    UninstallMultipleProtocolInterfaces;

  EFI_UNUSED_SERVICE    CalculateCrc32;

  EFI_UNUSED_SERVICE    CopyMem;
  EFI_UNUSED_SERVICE    SetMem;
  EFI_UNUSED_SERVICE    CreateEventEx;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER                   Hdr;
  CHAR16                             *FirmwareVendor;
  // Four bytes of padding follow, since the next member is a pointer: this one is at 32 and
  // ConsoleInHandle at 40, which leads to RuntimeServices at 88.
  UINT32                             FirmwareRevision;
  EFI_HANDLE                         ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL     *ConIn;
  EFI_HANDLE                         ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL    *ConOut;
  EFI_HANDLE                         StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL    *StdErr;
  EFI_RUNTIME_SERVICES               *RuntimeServices;
  // Usable until ExitBootServices succeeds; code that runs after that is limited to the runtime
  // services.
  EFI_BOOT_SERVICES                  *BootServices;
  UINTN                              NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE            *ConfigurationTable;
};

//
// Layout checks against the offsets UEFI defines for 64-bit processors (x64 and AArch64 alike).
//
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_SYSTEM_TABLE, RuntimeServices) == 88, "EFI_SYSTEM_TABLE layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_SYSTEM_TABLE, BootServices) == 96, "EFI_SYSTEM_TABLE layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_RUNTIME_SERVICES, GetTime) == 24, "EFI_RUNTIME_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_RUNTIME_SERVICES, GetVariable) == 72, "EFI_RUNTIME_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_RUNTIME_SERVICES, SetVariable) == 88, "EFI_RUNTIME_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_RUNTIME_SERVICES, ResetSystem) == 104, "EFI_RUNTIME_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, RaiseTPL) == 24, "EFI_BOOT_SERVICES layout");
// Four slots precede it: 24 + 4 * 8 = 56. A failed check points to a member added, lost or resized
// between it and the last check that held.
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, GetMemoryMap) == 56, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, AllocatePool) == 64, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, CreateEvent) == 80, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, WaitForEvent) == 96, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, CloseEvent) == 112, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, HandleProtocol) == 152, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, LoadImage) == 200, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, Exit) == 216, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, ExitBootServices) == 232, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, LocateHandleBuffer) == 312, "EFI_BOOT_SERVICES layout");
UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_BOOT_SERVICES, LocateProtocol) == 320, "EFI_BOOT_SERVICES layout");
// The 24-byte header and 44 slots of 8 bytes: 24 + 352 = 376. This also covers the members after
// LocateProtocol, which have no offset check of their own.
UEFI_LAYOUT_CHECK (sizeof (EFI_BOOT_SERVICES) == 376, "EFI_BOOT_SERVICES layout");

//
// Loaded Image protocol.
//
#define EFI_LOADED_IMAGE_PROTOCOL_GUID  { 0x5B1B31A1, 0x9562, 0x11D2, { 0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } }
#ifdef __cplusplus
inline constexpr EFI_GUID  gEfiLoadedImageProtocolGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
#endif

typedef EFI_STATUS (EFIAPI *EFI_IMAGE_UNLOAD)(EFI_HANDLE ImageHandle);

struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32                      Revision;
  EFI_HANDLE                  ParentHandle;
  EFI_SYSTEM_TABLE            *SystemTable;
  EFI_HANDLE                  DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL    *FilePath;
  VOID                        *Reserved;
  UINT32                      LoadOptionsSize;
  VOID                        *LoadOptions;
  VOID                        *ImageBase;
  UINT64                      ImageSize;
  // This and ImageDataType are 4 bytes each and share offsets 80 to 87, so Unload lands at 88 as
  // long as UEFI_ENUM types stay 32-bit.
  EFI_MEMORY_TYPE             ImageCodeType;
  EFI_MEMORY_TYPE             ImageDataType;
  // Filled in by the image itself if it can be unloaded after starting; while it is NULL,
  // UnloadImage refuses a started image.
  EFI_IMAGE_UNLOAD            Unload;
};

UEFI_LAYOUT_CHECK (__builtin_offsetof (EFI_LOADED_IMAGE_PROTOCOL, Unload) == 88, "EFI_LOADED_IMAGE_PROTOCOL layout");

//
// Console output (used by our test and demo images).
//
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  // Use this structure only through the firmware's pointer: it is shorter than the real protocol,
  // so sizeof or a copy would not cover the whole object.
  EFI_STATUS (EFIAPI    *Reset)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  // String must be NUL-terminated. A line feed just moves down a row, so a new line needs u"\r\n".
  EFI_STATUS (EFIAPI    *OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *String);
  // The remaining members are not used here.
};
