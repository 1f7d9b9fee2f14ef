// One fake firmware shared by every host test, fuzz target and benchmark: a system table whose
// boot services keep an account of every pool block (with failure injection), whose runtime
// services serve a programmable clock, whose consoles keep what they are given and type keys
// from a script, whose image was loaded from a volume of files in memory (a Simple File
// System as strict as FAT's driver), and a DLL_LINK_PROTOCOL that records every call made to
// it. The driver is started against it through StartDriver, and its routines are looked up by
// name in the table it registered, as an importing image finds them (EXPORTED).
//
// It is no kinder than the firmware: pool memory is never cleared (fresh and freed blocks hold
// patterns), and a service called where the firmware would assert (at a task priority it does
// not allow, or a priority moved the wrong way) is a failed assertion (see AssertionHandler).
#pragma once

#include <LibC.h>
#include <SimpleFileSystem.h>
#include <SimpleTextInput.h>
#include <libcDLL.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum class LinkOperation { RegisterExports, UnregisterExports, ResolveImports, ReleaseImports };

struct LinkCall {
  LinkOperation Operation;
  EFI_HANDLE ImageHandle;
  const void *Start;
  const void *End;

  bool operator==(const LinkCall &) const = default;
};

class FakeFirmware {
 public:
  // The firmware's callbacks carry no context, so there is exactly one instance.
  static FakeFirmware &Get();

  // Back to a healthy firmware with an empty pool account and no recorded calls.
  void Reset();

  // Reset, then start the driver. True when it started and registered its export table; that
  // call is then in Registration (and in *Call, if given).
  bool StartDriver(LinkCall *Call = nullptr);
  LinkCall Registration{};

  // The routine the started driver exports as Name; starts the driver if none is. A name the
  // table lacks, or a driver that does not start, stops the program with a message.
  DLL_EXPORT_FUNCTION Exported(const char *Name);
  // Every name Exported was asked for since the program started (Reset keeps them).
  std::set<std::string> LookedUp;

  EFI_SYSTEM_TABLE *SystemTable() { return &System; }
  EFI_HANDLE ImageHandle() const { return Handle; }
  EFI_LOADED_IMAGE_PROTOCOL &LoadedImage() { return Image; }

  // The firmware's assertions: a service called at a priority the firmware does not allow it
  // (the pool above TPL_NOTIFY, the clock above TPL_CALLBACK), RaiseTPL to a lower priority,
  // RestoreTPL to a higher one. The firmware halts there; the fake counts it in Assertions and
  // calls AssertionHandler with the text, then serves the call anyway. The handler is, by
  // default, PrintAndAbort (a fuzz target's finding); the host tests link one that fails the
  // running test (Tests/Host/FirmwareAssertions.cpp). Reset keeps it.
  using AssertionHandlerFunction = void (*)(const std::string &Text);
  static void PrintAndAbort(const std::string &Text);
  static AssertionHandlerFunction AssertionHandler;
  size_t Assertions = 0;

  // Pool account. Blocks lie 8 bytes past a 16-byte boundary, as the firmware's pool hands them
  // out, and a request larger than the fake machine's memory is refused.
  static constexpr size_t kPoolAlignment = 16, kPoolOffset = 8;
  static constexpr size_t kLargestPoolRequest = size_t{1} << 32;
  // The firmware's pool clears nothing: every byte of a new block holds kNewPoolByte, and every
  // byte of a freed one kFreedPoolByte (the fill EDK2 uses for freed memory), so that a read of
  // bytes nobody wrote, or of a block after its free, sees a pattern and not the zeros the host
  // often hands out. The last kFreedBlocksKept freed blocks (of up to kFreedBytesKept bytes in
  // all) are kept aside, filled, and not handed out again meanwhile; in the sanitizer build they
  // are poisoned too, so any access to them is reported at once.
  static constexpr unsigned char kNewPoolByte = 0xC7, kFreedPoolByte = 0xAF;
  static constexpr size_t kFreedBlocksKept = 64, kFreedBytesKept = size_t{1} << 20;
  // Whether Block was freed and is still kept aside, every byte of it the freed pattern.
  bool HoldsFreedPattern(const void *Block) const;
  size_t OutstandingBlocks() const { return Blocks.size(); }
  size_t OutstandingBytes() const;
  // What is wrong with the pool account after routines ran and returned: blocks still out, frees
  // of addresses it never handed out, a pool type other than boot-services data. Empty if none.
  std::string PoolImbalance() const;
  bool IsOutstanding(const void *Block) const { return Blocks.count(const_cast<void *>(Block)) != 0; }
  size_t AllocateCalls = 0;  // every AllocatePool call, failed ones included
  size_t FreeCalls = 0;
  std::vector<size_t> AllocationSizes;     // the size of every AllocatePool request, in order
  std::vector<EFI_MEMORY_TYPE> PoolTypes;  // the pool type of every request, in order
  // Failure injection: fail the Nth AllocatePool call from now (1-based; 0: none), or all.
  size_t FailAllocationNumber = 0;
  bool FailAllAllocations = false;
  // FreePool of an address that is not an outstanding block is recorded here, not crashed on.
  size_t BadFrees = 0;

  // Clock.
  EFI_TIME Clock{};
  EFI_STATUS GetTimeStatus = EFI_SUCCESS;
  size_t GetTimeCalls = 0;

  // Every Stall request, in microseconds; each is slept for real up to kStallSleptMicroseconds,
  // enough for a counter to be measured against it, and no longer.
  static constexpr UINTN kStallSleptMicroseconds = 20000;
  std::vector<UINTN> Stalls;

  // Protocol lookups. HandleProtocol finds the driver's Loaded Image protocol on its handle,
  // and those of Images on theirs; any other handle is not in the handle database.
  EFI_STATUS LocateProtocolStatus = EFI_SUCCESS;
  EFI_STATUS HandleProtocolStatus = EFI_SUCCESS;
  size_t LocateProtocolCalls = 0;
  std::map<EFI_HANDLE, EFI_LOADED_IMAGE_PROTOCOL> Images;
  std::vector<EFI_TPL> HandleProtocolTpls;  // the task priority of every HandleProtocol call

  // Task priority, moved by RaiseTPL and RestoreTPL. Raising to a lower level or restoring a
  // higher one is the caller's fault: counted here, and a failed assertion (see Assertions).
  EFI_TPL Tpl = TPL_APPLICATION;
  size_t TplFaults = 0;

  // The linkage protocol.
  EFI_STATUS RegisterExportsStatus = EFI_SUCCESS;
  std::vector<LinkCall> LinkCalls;
  DLL_LINK_PROTOCOL &Link() { return Protocol; }

  // The consoles: ConOut and StdErr keep the text of every OutputString call (failing with
  // OutputStatus when it is an error); ConIn hands out Keys in turn and is EFI_NOT_READY once
  // they are gone, when WaitForEvent, which would wait for ever, is a failed assertion.
  struct TextOutput {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
    std::u16string Text;
    size_t Calls = 0;
    EFI_STATUS Status = EFI_SUCCESS;
  };
  TextOutput ConOut, StdErr;
  std::deque<EFI_INPUT_KEY> Keys;
  EFI_STATUS ReadKeyStatus = EFI_SUCCESS;  // an error here is what ReadKeyStroke answers
  // The keys of Text, one character each (the UEFI console's Enter is a carriage return).
  void Type(const std::u16string &Text);

  // The boot services' Exit of the image's own handle: "Exit STATUS" on stderr, then the process
  // ends with status 0 (the image is gone; a death test sees both). Another handle is refused
  // with EFI_INVALID_PARAMETER. ExitHook, when set, is called first with the status, to report
  // what the image left behind.
  void (*ExitHook)(EFI_STATUS Status) = nullptr;
  //
  // The volume the image was loaded from: its Loaded Image's DeviceHandle carries a Simple File
  // System whose files are kept here by path ("\DIR\NAME", compared without case, as FAT
  // does). Open takes only the modes FAT takes, and '/' in a name is refused; a handle used
  // after Close or Delete is a failed assertion; writes beyond VolumeCapacity bytes in all fail
  // with EFI_VOLUME_FULL and write nothing; WriteProtected refuses every write access. A write
  // past the end leaves kStaleVolumeByte in the gap, as FAT leaves what its clusters held. A
  // file service above TPL_CALLBACK (FAT's lock) is a failed assertion.
  struct VolumeNode {
    std::u16string Name;  // as created
    bool Directory = false;
    uint64_t Attribute = 0;
    std::string Data;
  };
  static constexpr char kStaleVolumeByte = 'S';
  std::map<std::u16string, VolumeNode> Volume;  // by upper-case path; the root is not in it
  bool VolumePresent = true;
  bool WriteProtected = false;
  size_t VolumeCapacity = size_t{1} << 20;
  // A file (its directories made as needed) and what it holds, or nothing if it is missing;
  // paths here may have '/' between names.
  void PutFile(const std::string &Path, const std::string &Data, uint64_t Attribute = 0);
  void PutDirectory(const std::string &Path);
  std::optional<std::string> FileData(const std::string &Path) const;
  size_t OpenFileHandles() const;
  EFI_HANDLE VolumeHandle() { return &VolumeTag; }

 private:
  FakeFirmware();
  // The freed blocks kept aside go back to the host; blocks still out stay, for a leak check.
  ~FakeFirmware();

  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer);
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  static EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl);
  static VOID EFIAPI RestoreTPL(EFI_TPL OldTpl);
  static EFI_STATUS EFIAPI GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
  static EFI_STATUS EFIAPI Stall(UINTN Microseconds);
  static EFI_STATUS EFIAPI RegisterExports(EFI_HANDLE, const VOID *, const VOID *);
  static EFI_STATUS EFIAPI UnregisterExports(EFI_HANDLE, const VOID *, const VOID *);
  static EFI_STATUS EFIAPI ResolveImports(EFI_HANDLE, const VOID *, const VOID *);
  static EFI_STATUS EFIAPI ReleaseImports(EFI_HANDLE, const VOID *, const VOID *);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *Text);
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  static EFI_STATUS EFIAPI WaitForEvent(UINTN Count, EFI_EVENT *Events, UINTN *Index);
  static EFI_STATUS EFIAPI Exit(EFI_HANDLE Handle, EFI_STATUS Status, UINTN DataSize, CHAR16 *Data);
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);
  struct FileHandle;
  static FileHandle *FileOf(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **New, const CHAR16 *Name, UINT64 Mode, UINT64 Attributes);
  static EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL *This);
  static EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer);
  static EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL *This, UINTN *Size, const VOID *Buffer);
  static EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position);
  static EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position);
  static EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN *Size, VOID *Buffer);
  static EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN Size, const VOID *Buffer);
  static EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL *This);
  FileHandle *NewHandle(const std::u16string &Key, UINT64 Mode);
  size_t VolumeBytes() const;
  // A failed firmware assertion: counted and handed to AssertionHandler.
  void Assert(bool Holds, const std::string &Text);
  void KeepFreedBlock(void *Block, size_t Size);
  void ReleaseFreedBlocks(size_t Blocks, size_t Bytes);

  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES Boot{};
  EFI_RUNTIME_SERVICES Runtime{};
  EFI_LOADED_IMAGE_PROTOCOL Image{};
  DLL_LINK_PROTOCOL Protocol{};
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL ConIn{};
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL FileSystem{};
  int VolumeTag = 0;
  int KeyEventTag = 0;
  std::vector<std::unique_ptr<FileHandle>> Handles;  // every handle opened since Reset
  EFI_HANDLE Handle;
  std::map<void *, size_t> Blocks;
  std::deque<std::pair<void *, size_t>> Freed;  // the freed blocks kept aside, oldest first
  size_t FreedBytes = 0;
};

// The rows of the table a RegisterExports call handed over, and the one called Name (or NULL).
const DLL_EXPORT_ENTRY *RegisteredRows(const LinkCall &Registration, size_t *Count);
const DLL_EXPORT_ENTRY *FindExport(const LinkCall &Registration, const char *Name);

// The exported routine Name, as the EFIAPI function pointer type Fn.
template <typename Fn>
Fn Exported(const char *Name) {
  return reinterpret_cast<Fn>(FakeFirmware::Get().Exported(Name));
}

// The exported routine Name, typed like the routine that implements it.
#define EXPORTED(Name, Routine) Exported<decltype(&LibC::Routine)>(#Name)
