/*
 * Plays UEFI firmware inside the test process: static service functions fill the boot, runtime,
 * console, file and link tables, and reach their shared state through the single object Get()
 * returns. A test sets that state (statuses to return, allocations to fail, keys, files), runs the
 * code under test, then reads the counters and call records. StartDriver resets everything before
 * it runs ImageEntry, and Exported searches the table registered there. Broken calling rules go to
 * Assert, whose handler can be replaced by one that returns, so services still give a result
 * afterwards. Files live in a map keyed by upper-case path, and handles name their node by key.
 */
#include "FakeFirmware.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Clock.h"

namespace {
int gImageHandleTag;  // gives the driver's image handle a real, unique address

// Pool blocks: Size bytes 8 past a 16-byte boundary, ending exactly where the host allocation
// ends and with the 8 bytes in front of them poisoned, so that the sanitizer build catches a byte
// outside the block on either side. Every byte holds the new block's pattern.
void *NewPoolBlock(size_t Size) {
  void *Allocation = nullptr;
  // A request for 0 bytes still allocates the offset in front, so it too yields a non-null block
  // that can be tracked and freed. AllocatePool bounds Size before the sum is formed.
  if (posix_memalign(&Allocation, FakeFirmware::kPoolAlignment, FakeFirmware::kPoolOffset + Size) != 0) return nullptr;
  ASAN_POISON_MEMORY_REGION(Allocation, FakeFirmware::kPoolOffset);
  void *Block = static_cast<char *>(Allocation) + FakeFirmware::kPoolOffset;
  std::memset(Block, FakeFirmware::kNewPoolByte, Size);
  return Block;
}

// Steps back to the address posix_memalign gave, which is what free needs. Size must be the size
// first requested: a live block is poisoned in front and a kept freed one throughout, and
// unpoisoning the whole range covers both.
void DeletePoolBlock(void *Block, size_t Size) {
  void *Allocation = static_cast<char *>(Block) - FakeFirmware::kPoolOffset;
  ASAN_UNPOISON_MEMORY_REGION(Allocation, FakeFirmware::kPoolOffset + Size);
  std::free(Allocation);
}

// A priority between the named levels is legal, so it is shown as a number: 10 gives "TPL 10".
std::string TplName(EFI_TPL Tpl) {
  switch (Tpl) {
    case TPL_APPLICATION: return "TPL_APPLICATION";
    case TPL_CALLBACK: return "TPL_CALLBACK";
    case TPL_NOTIFY: return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL: return "TPL_HIGH_LEVEL";
    default: return "TPL " + std::to_string(Tpl);
  }
}
}  // namespace

// As the firmware's ASSERT: the text, then a halt.
void FakeFirmware::PrintAndAbort(const std::string &Text) {
  std::fprintf(stderr, "firmware assertion: %s\n", Text.c_str());
  std::abort();
}

// Reset leaves the handler alone, so a test that installs its own must put this one back.
FakeFirmware::AssertionHandlerFunction FakeFirmware::AssertionHandler = PrintAndAbort;

// The count goes up before the handler runs, so it is right even when the handler leaves by an
// exception. If the handler returns, so does this function, and the caller carries on past the
// broken rule.
void FakeFirmware::Assert(bool Holds, const std::string &Text) {
  if (Holds) return;
  Assertions++;
  AssertionHandler(Text);
}

// The services are plain functions without a context argument, so this is how they find their
// state. Nothing the constructor runs may call Get(), since re-entering the initialization of a
// local static is undefined.
FakeFirmware &FakeFirmware::Get() {
  static FakeFirmware Instance;
  return Instance;
}

// The service pointers are set here and not by Reset, so a test that overwrites one must restore
// it. The console pointers in the system table are Reset's work.
FakeFirmware::FakeFirmware() : Handle(&gImageHandleTag) {
  System.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  System.BootServices = &Boot;
  System.RuntimeServices = &Runtime;
  ConOut.Protocol.OutputString = StdErr.Protocol.OutputString = OutputString;
  ConIn.ReadKeyStroke = ReadKeyStroke;
  ConIn.WaitForKey = &KeyEventTag;
  FileSystem.OpenVolume = OpenVolume;
  Boot.WaitForEvent = WaitForEvent;
  Boot.Exit = Exit;
  Boot.AllocatePool = AllocatePool;
  Boot.FreePool = FreePool;
  Boot.LocateProtocol = LocateProtocol;
  Boot.HandleProtocol = HandleProtocol;
  Boot.RaiseTPL = RaiseTPL;
  Boot.RestoreTPL = RestoreTPL;
  Runtime.GetTime = GetTime;
  Boot.Stall = Stall;
  Protocol.RegisterExports = RegisterExports;
  Protocol.UnregisterExports = UnregisterExports;
  Protocol.ResolveImports = ResolveImports;
  Protocol.ReleaseImports = ReleaseImports;
  Reset();
}

FakeFirmware::~FakeFirmware() { ReleaseFreedBlocks(0, 0); }

// Live pool blocks go straight back to the host, without the stay among the freed ones that
// FreePool gives them. A pool pointer or file handle held across this call dangles.
void FakeFirmware::Reset() {
  for (auto &[Block, Size] : Blocks) DeletePoolBlock(Block, Size);
  Blocks.clear();
  // Limits of zero empty the list of kept blocks, so HoldsFreedPattern cannot answer for a block
  // freed before the reset.
  ReleaseFreedBlocks(0, 0);
  Assertions = 0;
  AllocateCalls = FreeCalls = BadFrees = 0;
  AllocationSizes.clear();
  PoolTypes.clear();
  FailAllocationNumber = 0;
  FailAllAllocations = false;
  Clock = ClockReading({1970, 1, 1, 0, 0, 0});
  GetTimeStatus = EFI_SUCCESS;
  GetTimeCalls = 0;
  Stalls.clear();
  LocateProtocolStatus = HandleProtocolStatus = EFI_SUCCESS;
  LocateProtocolCalls = 0;
  Images.clear();
  HandleProtocolTpls.clear();
  Tpl = TPL_APPLICATION;
  TplFaults = 0;
  RegisterExportsStatus = EFI_SUCCESS;
  LinkCalls.clear();
  // An empty Registration makes the next Exported call start the driver again.
  Registration = LinkCall{};
  Image = EFI_LOADED_IMAGE_PROTOCOL{};
  Image.SystemTable = &System;
  // HandleProtocol knows this handle as the volume, which lets code go from its loaded image to
  // the file system.
  Image.DeviceHandle = VolumeHandle();
  for (TextOutput *Output : {&ConOut, &StdErr}) {
    Output->Text.clear();
    Output->Calls = 0;
    Output->Status = EFI_SUCCESS;
  }
  System.ConOut = &ConOut.Protocol;
  System.StdErr = &StdErr.Protocol;
  System.ConIn = &ConIn;
  Keys.clear();
  ReadKeyStatus = EFI_SUCCESS;
  Volume.clear();
  VolumePresent = true;
  WriteProtected = false;
  // 1048576 bytes, measured against file contents alone (see VolumeBytes).
  VolumeCapacity = size_t{1} << 20;
  Handles.clear();
  ExitHook = nullptr;
}

// Anything a test set beforehand, such as an allocation to fail, is wiped by the Reset. The first
// RegisterExports record is kept as Registration and copied to Call when that is not null. The
// result is false when the entry point fails or registers nothing.
bool FakeFirmware::StartDriver(LinkCall *Call) {
  Reset();
  if (ImageEntry(Handle, &System) != EFI_SUCCESS) return false;
  for (const LinkCall &Made : LinkCalls) {
    if (Made.Operation == LinkOperation::RegisterExports) {
      Registration = Made;
      if (Call != nullptr) *Call = Made;
      return true;
    }
  }
  return false;
}

DLL_EXPORT_FUNCTION FakeFirmware::Exported(const char *Name) {
  // Reset does not clear this set, so it gathers the names asked for across tests.
  LookedUp.insert(Name);
  // Start is null after a Reset, so the first lookup then starts the driver, which resets the
  // state once more. Look functions up before setting a test's state.
  if (Registration.Start == nullptr && !StartDriver()) {
    std::fprintf(stderr, "the driver did not start and register its table\n");
    std::abort();
  }
  const DLL_EXPORT_ENTRY *Row = FindExport(Registration, Name);
  // Ending here names the missing function, where a null pointer would crash later at the call
  // without saying which one it was.
  if (Row == nullptr) {
    std::fprintf(stderr, "%s is not exported\n", Name);
    std::abort();
  }
  return Row->Function;
}

// The rows follow the header directly, so their count is what TableSize leaves after it, divided
// by the size of a row: with a 16-byte header and 24-byte rows, 88 would give 3. TableSize must
// cover the header, as the subtraction is unsigned. The record's End is not consulted.
const DLL_EXPORT_ENTRY *RegisteredRows(const LinkCall &Registration, size_t *Count) {
  auto *Table = static_cast<const DLL_EXPORT_TABLE *>(Registration.Start);
  *Count = (Table->TableSize - sizeof(DLL_EXPORT_TABLE)) / sizeof(DLL_EXPORT_ENTRY);
  return reinterpret_cast<const DLL_EXPORT_ENTRY *>(Table + 1);
}

// A linear search for the exact, case-sensitive name, so it does not depend on the rows being
// sorted. Of two rows with the same name the first is found. The result points into the registered
// table itself.
const DLL_EXPORT_ENTRY *FindExport(const LinkCall &Registration, const char *Name) {
  size_t Count;
  const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
  for (size_t Index = 0; Index < Count; Index++) {
    if (std::strcmp(Rows[Index].Name, Name) == 0) return &Rows[Index];
  }
  return nullptr;
}

// Sums the sizes as requested, without the offset in front of a block and without freed blocks
// that are still kept.
size_t FakeFirmware::OutstandingBytes() const {
  size_t Total = 0;
  for (const auto &[Block, Size] : Blocks) Total += Size;
  return Total;
}

// An empty result means the pool is in balance. Refused requests count for the type check too,
// because AllocatePool records the type before it decides to fail.
std::string FakeFirmware::PoolImbalance() const {
  std::string Problems;
  if (!Blocks.empty()) Problems += std::to_string(Blocks.size()) + " pool blocks leaked; ";
  if (BadFrees != 0) Problems += "FreePool of " + std::to_string(BadFrees) + " addresses the pool never handed out; ";
  for (EFI_MEMORY_TYPE Type : PoolTypes) {
    if (Type != EfiBootServicesData) {
      Problems += "a block of pool type " + std::to_string((int)Type) + "; ";
      break;
    }
  }
  return Problems;
}

// The firmware's pool raises the priority to TPL_NOTIFY while it works, and RaiseTPL asserts
// that the priority does not go down.
EFI_STATUS EFIAPI FakeFirmware::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  FakeFirmware &F = Get();
  F.Assert(F.Tpl <= TPL_NOTIFY, "AllocatePool at " + TplName(F.Tpl) + ", above TPL_NOTIFY");
  // Recorded ahead of any refusal, so the counters and lists include the requests that fail.
  F.AllocateCalls++;
  F.AllocationSizes.push_back(Size);
  F.PoolTypes.push_back(PoolType);
  // FailAllocationNumber counts down to the request that fails: set to 3, two requests pass, the
  // third fails, and the 0 left behind turns the mechanism off.
  bool Fail = F.FailAllAllocations || F.FailAllocationNumber == 1;
  if (F.FailAllocationNumber != 0) F.FailAllocationNumber--;
  void *Block = Fail || Size > kLargestPoolRequest ? nullptr : NewPoolBlock(Size);
  // A refusal leaves *Buffer as the caller had it.
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  F.Blocks[Block] = Size;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FreePool(VOID *Buffer) {
  FakeFirmware &F = Get();
  F.Assert(F.Tpl <= TPL_NOTIFY, "FreePool at " + TplName(F.Tpl) + ", above TPL_NOTIFY");
  F.FreeCalls++;
  auto Found = F.Blocks.find(Buffer);
  // A null pointer, an address inside a block and a second free of the same block all end here,
  // because a block leaves the map on its first free. While it is kept aside its address cannot be
  // handed out again, which would hide a double free.
  if (Found == F.Blocks.end()) {
    F.BadFrees++;
    return EFI_INVALID_PARAMETER;
  }
  // The entry is read before the erase, which invalidates Found.
  F.KeepFreedBlock(Found->first, Found->second);
  F.Blocks.erase(Found);
  return EFI_SUCCESS;
}

// Filled with the freed pattern and kept aside (poisoned), the oldest released once too many are.
void FakeFirmware::KeepFreedBlock(void *Block, size_t Size) {
  // The pattern has to be written before the poisoning, or the sanitizer would report this very
  // write.
  std::memset(Block, kFreedPoolByte, Size);
  ASAN_POISON_MEMORY_REGION(Block, Size);
  Freed.emplace_back(Block, Size);
  FreedBytes += Size;
  // The block just added counts as well: one larger than the byte limit pushes out all the others
  // and then goes itself.
  ReleaseFreedBlocks(kFreedBlocksKept, kFreedBytesKept);
}

// Back to the host until no more than Blocks blocks of no more than Bytes bytes are kept.
void FakeFirmware::ReleaseFreedBlocks(size_t Blocks, size_t Bytes) {
  // Exceeding either limit releases the oldest block. With limits of 2 blocks and 100 bytes, kept
  // blocks of 60, 50 and 10 bytes lose the 60, and the remaining 2 blocks of 60 bytes stay. The
  // parameter Blocks hides the member that holds the live blocks.
  while (!Freed.empty() && (Freed.size() > Blocks || FreedBytes > Bytes)) {
    // Copied out, not referenced, since pop_front destroys the element.
    auto [Block, Size] = Freed.front();
    Freed.pop_front();
    FreedBytes -= Size;
    DeletePoolBlock(Block, Size);
  }
}

// Tells whether a freed block is still untouched, which also shows writes by code the sanitizer
// does not instrument. Block must be the address the pool gave. False means either a changed byte
// or a block that is not, or no longer, kept.
bool FakeFirmware::HoldsFreedPattern(const void *Block) const {
  for (const auto &[Kept, Size] : Freed) {
    if (Kept != Block) continue;
    // The poison is lifted for the comparison and put back after it, so later stray accesses are
    // still caught.
    ASAN_UNPOISON_MEMORY_REGION(Kept, Size);
    const auto *Bytes = static_cast<const unsigned char *>(Kept);
    bool Filled = std::all_of(Bytes, Bytes + Size, [](unsigned char Byte) { return Byte == kFreedPoolByte; });
    ASAN_POISON_MEMORY_REGION(Kept, Size);
    return Filled;
  }
  return false;
}

EFI_STATUS EFIAPI FakeFirmware::LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  FakeFirmware &F = Get();
  F.LocateProtocolCalls++;
  *Interface = nullptr;  // as real firmware does on failure
  // A status set by the test takes precedence over the GUID check.
  if (EFI_ERROR(F.LocateProtocolStatus)) return F.LocateProtocolStatus;
  if (!CompareGuid(*Protocol, gDllLinkProtocolGuid)) return EFI_NOT_FOUND;
  *Interface = &F.Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  FakeFirmware &F = Get();
  // The priority of each call is noted so that a test can check where the lookup was made.
  F.HandleProtocolTpls.push_back(F.Tpl);
  *Interface = nullptr;
  if (EFI_ERROR(F.HandleProtocolStatus)) return F.HandleProtocolStatus;
  if (Handle == F.VolumeHandle()) {
    if (!F.VolumePresent || !CompareGuid(*Protocol, gEfiSimpleFileSystemProtocolGuid)) return EFI_UNSUPPORTED;
    *Interface = &F.FileSystem;
    return EFI_SUCCESS;
  }
  auto Found = F.Images.find(Handle);
  // The driver's own handle need not be in Images; Found is dereferenced below just for other
  // handles, which this line has proved present. An unknown handle is an invalid parameter, while
  // a known one without the protocol is unsupported.
  if (Handle != F.Handle && Found == F.Images.end()) return EFI_INVALID_PARAMETER;
  if (!CompareGuid(*Protocol, gEfiLoadedImageProtocolGuid)) return EFI_UNSUPPORTED;
  *Interface = Handle == F.Handle ? &F.Image : &Found->second;
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI FakeFirmware::RaiseTPL(EFI_TPL NewTpl) {
  FakeFirmware &F = Get();
  EFI_TPL Old = F.Tpl;
  // The comparison adds 0 or 1. It comes before the assertion so that the fault is counted even if
  // the handler does not return. Raising to the current priority is allowed.
  F.TplFaults += NewTpl < Old;
  F.Assert(NewTpl >= Old, "RaiseTPL to " + TplName(NewTpl) + " from " + TplName(Old) + ", a lower priority");
  F.Tpl = NewTpl;
  return Old;
}

VOID EFIAPI FakeFirmware::RestoreTPL(EFI_TPL OldTpl) {
  FakeFirmware &F = Get();
  // The mirror of RaiseTPL: restoring to the same or a lower priority is right, and going up is
  // the fault.
  F.TplFaults += OldTpl > F.Tpl;
  F.Assert(OldTpl <= F.Tpl, "RestoreTPL to " + TplName(OldTpl) + " from " + TplName(F.Tpl) + ", a higher priority");
  F.Tpl = OldTpl;
}

// The real-time clock's driver takes its lock at TPL_CALLBACK, through RaiseTPL.
EFI_STATUS EFIAPI FakeFirmware::GetTime(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities) {
  FakeFirmware &F = Get();
  F.Assert(F.Tpl <= TPL_CALLBACK, "GetTime at " + TplName(F.Tpl) + ", above TPL_CALLBACK");
  F.GetTimeCalls++;
  if (Capabilities != nullptr) return EFI_INVALID_PARAMETER;  // the library never asks for them
  // On failure *Time is not written, so the caller's structure keeps its old contents.
  if (EFI_ERROR(F.GetTimeStatus)) return F.GetTimeStatus;
  *Time = F.Clock;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::Stall(UINTN Microseconds) {
  // The full request is recorded but the sleep is capped, so a test can check a long stall without
  // waiting for it.
  Get().Stalls.push_back(Microseconds);
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(Microseconds, kStallSleptMicroseconds)));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::RegisterExports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  // Recorded before the status is returned, so a refused registration appears in LinkCalls as
  // well. The range is held as pointers, so the table must outlive the record.
  Get().LinkCalls.push_back({LinkOperation::RegisterExports, Handle, Start, End});
  return Get().RegisterExportsStatus;
}

EFI_STATUS EFIAPI FakeFirmware::UnregisterExports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::UnregisterExports, Handle, Start, End});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::ResolveImports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  // No import is resolved: the range is noted, and the slots keep what they held.
  Get().LinkCalls.push_back({LinkOperation::ResolveImports, Handle, Start, End});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::ReleaseImports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::ReleaseImports, Handle, Start, End});
  return EFI_SUCCESS;
}

//
// Consoles.
//
EFI_STATUS EFIAPI FakeFirmware::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *Text) {
  FakeFirmware &F = Get();
  TextOutput *Output = This == &F.ConOut.Protocol ? &F.ConOut : This == &F.StdErr.Protocol ? &F.StdErr : nullptr;
  F.Assert(Output != nullptr, "OutputString of a protocol the system table does not hold");
  if (Output == nullptr) return EFI_INVALID_PARAMETER;
  Output->Calls++;
  // A failing console counts the call but takes no text. A warning is not an EFI_ERROR, so its
  // text is stored and the warning is returned below.
  if (EFI_ERROR(Output->Status)) return Output->Status;
  Output->Text += Text;
  return Output->Status;
}

void FakeFirmware::Type(const std::u16string &Text) {
  // One key per UTF-16 unit with scan code 0, so a character outside the basic plane becomes two
  // keys. Keys are added behind those still waiting.
  for (char16_t Char : Text) Keys.push_back(EFI_INPUT_KEY{0, Char});
}

EFI_STATUS EFIAPI FakeFirmware::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  FakeFirmware &F = Get();
  F.Assert(This == &F.ConIn, "ReadKeyStroke of a protocol the system table does not hold");
  if (EFI_ERROR(F.ReadKeyStatus)) return F.ReadKeyStatus;
  // Reading does not block; an empty queue is reported at once, as a caller that polls expects.
  if (F.Keys.empty()) return EFI_NOT_READY;
  *Key = F.Keys.front();
  F.Keys.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::WaitForEvent(UINTN Count, EFI_EVENT *Events, UINTN *Index) {
  FakeFirmware &F = Get();
  F.Assert(F.Tpl == TPL_APPLICATION, "WaitForEvent at " + TplName(F.Tpl) + ", not TPL_APPLICATION");
  // Events[0] is read only once Count is known to be 1.
  F.Assert(Count == 1 && Events[0] == F.ConIn.WaitForKey, "WaitForEvent of an event other than ConIn's");
  // Real firmware would wait forever here, so an empty queue is reported instead of hanging the
  // test. The key stays queued for ReadKeyStroke to take.
  F.Assert(!F.Keys.empty(), "WaitForEvent for a key that is never typed");
  *Index = 0;
  return F.Keys.empty() ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::Exit(EFI_HANDLE Handle, EFI_STATUS Status, UINTN DataSize, CHAR16 *Data) {
  FakeFirmware &F = Get();
  if (Handle != F.Handle) return EFI_INVALID_PARAMETER;
  // The hook sees the status first and can keep the process alive by not returning.
  if (F.ExitHook != nullptr) F.ExitHook(Status);
  std::fprintf(stderr, "Exit %#llx\n", (unsigned long long)Status);
  // _Exit runs no destructors or exit handlers and need not flush streams, so the line is flushed
  // by hand. The process exit code is 0 whatever Status is; the printed line carries the status.
  std::fflush(stderr);
  std::_Exit(0);
}

//
// The volume.
//
struct FakeFirmware::FileHandle {
  // Callers hold the address of this member, and FileOf finds the handle by comparing it.
  EFI_FILE_PROTOCOL Protocol;
  std::u16string Key;  // the upper-case path, empty for the root
  UINT64 Mode;
  // May lie past the end of the file: a read there fails and a write fills the gap.
  UINT64 Position = 0;
  // A closed handle stays in the list with this false, so that a later use can be recognized.
  bool Open = true;
};

namespace {
std::u16string Upper(std::u16string Text) {
  // Only ASCII letters fold. Accented letters that differ in case give different keys.
  for (char16_t &Char : Text) {
    if (Char >= u'a' && Char <= u'z') Char = char16_t(Char - 32);
  }
  return Text;
}

// A test's path, with '/' or '\\' between names.
std::u16string Widen(const std::string &Text) {
  // Each byte becomes one unit without decoding, so a test's paths must be ASCII.
  std::u16string Wide(Text.begin(), Text.end());
  for (char16_t &Char : Wide) {
    if (Char == u'/') Char = u'\\';
  }
  return Wide;
}

std::u16string ParentOf(const std::u16string &Key) {
  // "\A\B" gives "\A", and "\A" gives the empty string, which is the root.
  size_t Last = Key.rfind(u'\\');
  return Last == std::u16string::npos ? u"" : Key.substr(0, Last);
}

std::u16string LeafOf(const std::u16string &Path) {
  size_t Last = Path.rfind(u'\\');
  return Last == std::u16string::npos ? Path : Path.substr(Last + 1);
}

// The path Name gives from the directory Base: from the root when it starts with '\\'; '.' and
// '..' as FAT takes them. Nothing for a name FAT refuses.
std::optional<std::u16string> Resolve(const std::u16string &Base, const std::u16string &Name) {
  std::vector<std::u16string> Parts;
  if (Name.empty() || Name[0] != u'\\') {
    // Splits Base into its names: "\A\B" gives A, then B. Base must be empty or begin with a
    // backslash, as the paths this function returns do.
    for (size_t At = 0; At < Base.size();) {
      size_t Next = Base.find(u'\\', At + 1);
      if (Next == std::u16string::npos) Next = Base.size();
      Parts.push_back(Base.substr(At + 1, Next - At - 1));
      At = Next;
    }
  }
  size_t At = 0;
  while (At <= Name.size()) {
    size_t Next = Name.find(u'\\', At);
    if (Next == std::u16string::npos) Next = Name.size();
    std::u16string Part = Name.substr(At, Next - At);
    At = Next + 1;
    // Leading, trailing and doubled backslashes give empty parts, as does an empty Name, which
    // therefore resolves to Base itself.
    if (Part.empty() || Part == u".") continue;
    if (Part == u"..") {
      // Climbing above the root is refused: from "\A", ".." gives the root but "..\.." gives
      // nothing.
      if (Parts.empty()) return std::nullopt;
      Parts.pop_back();
      continue;
    }
    for (char16_t Char : Part) {
      if (Char < 0x20 || std::u16string(u"/\"*:<>?|").find(Char) != std::u16string::npos) return std::nullopt;
    }
    Parts.push_back(Part);
  }
  // The root comes out empty, and other paths have a leading but no trailing backslash:
  // "..\Boot\.\x.txt" from "\EFI" gives "\Boot\x.txt". The spelling is kept, so callers pass the
  // result through Upper to get a key.
  std::u16string Path;
  for (const std::u16string &Part : Parts) Path += u"\\" + Part;
  return Path;
}
}  // namespace

void FakeFirmware::PutDirectory(const std::string &Path) {
  // Path must be one Resolve accepts, as the result is dereferenced unchecked.
  std::u16string Full = *Resolve(u"", Widen(Path));
  for (size_t At = 1; At <= Full.size(); At++) {
    // Each prefix that ends at a backslash or at the end gets a node: "a/b" makes "\a", then
    // "\a\b". The root gets none, which is why the file services treat an empty key separately.
    if (At == Full.size() || Full[At] == u'\\') {
      VolumeNode &Node = Volume[Upper(Full.substr(0, At))];
      Node.Name = LeafOf(Full.substr(0, At));
      Node.Directory = true;
      Node.Attribute |= EFI_FILE_DIRECTORY;
    }
  }
}

void FakeFirmware::PutFile(const std::string &Path, const std::string &Data, uint64_t Attribute) {
  std::u16string Full = *Resolve(u"", Widen(Path));
  std::u16string Parent = ParentOf(Full);
  // Missing parents are created here, unlike in FileOpen, which refuses them.
  if (!Parent.empty()) PutDirectory(std::string(Parent.begin(), Parent.end()));
  // Replaces a file of the same name whole, whatever the case of its letters, and does not check
  // the volume's capacity.
  Volume[Upper(Full)] = VolumeNode{LeafOf(Full), false, Attribute | EFI_FILE_ARCHIVE, Data};
}

std::optional<std::string> FakeFirmware::FileData(const std::string &Path) const {
  auto Found = Volume.find(Upper(*Resolve(u"", Widen(Path))));
  // An empty file gives an empty string, which differs from the empty optional of a missing file
  // or a directory.
  if (Found == Volume.end() || Found->second.Directory) return std::nullopt;
  return Found->second.Data;
}

size_t FakeFirmware::OpenFileHandles() const {
  size_t Count = 0;
  for (const auto &File : Handles) Count += File->Open;
  return Count;
}

size_t FakeFirmware::VolumeBytes() const {
  size_t Bytes = 0;
  for (const auto &[Key, Node] : Volume) Bytes += Node.Data.size();
  return Bytes;
}

FakeFirmware::FileHandle *FakeFirmware::NewHandle(const std::u16string &Key, UINT64 Mode) {
  auto File = std::make_unique<FileHandle>();
  File->Protocol = {0x00010000, FileOpen, FileClose, FileDelete, FileRead, FileWrite, FileGetPosition, FileSetPosition, FileGetInfo, FileSetInfo, FileFlush};
  File->Key = Key;
  File->Mode = Mode;
  // The list owns the handle through a pointer, so the address the caller keeps stays valid as the
  // list grows. Reset destroys it, not Close.
  Handles.push_back(std::move(File));
  return Handles.back().get();
}

// The handle behind This; one used after Close or Delete is the caller's fault.
FakeFirmware::FileHandle *FakeFirmware::FileOf(EFI_FILE_PROTOCOL *This) {
  FakeFirmware &F = Get();
  // FAT's driver takes its lock at TPL_CALLBACK.
  F.Assert(F.Tpl <= TPL_CALLBACK, "a file service at " + TplName(F.Tpl) + ", above TPL_CALLBACK");
  // The search compares addresses without dereferencing This, so a stray pointer is reported
  // instead of read. If the handler returns, a closed handle is still handed back; null means an
  // unknown one.
  for (const auto &File : F.Handles) {
    if (&File->Protocol == This) {
      F.Assert(File->Open, "a file handle used after Close or Delete");
      return File.get();
    }
  }
  F.Assert(false, "a file handle the volume never opened");
  return nullptr;
}

EFI_STATUS EFIAPI FakeFirmware::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  FakeFirmware &F = Get();
  F.Assert(F.Tpl <= TPL_CALLBACK, "OpenVolume at " + TplName(F.Tpl) + ", above TPL_CALLBACK");
  *Root = &F.NewHandle(u"", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE)->Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileOpen(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **New, const CHAR16 *Name, UINT64 Mode, UINT64 Attributes) {
  FakeFirmware &F = Get();
  FileHandle *Base = FileOf(This);
  if (Base == nullptr) return EFI_INVALID_PARAMETER;
  constexpr UINT64 Read = EFI_FILE_MODE_READ, Write = EFI_FILE_MODE_WRITE, Create = EFI_FILE_MODE_CREATE;
  if (Mode != Read && Mode != (Read | Write) && Mode != (Read | Write | Create)) return EFI_INVALID_PARAMETER;
  if (!Base->Key.empty() && !F.Volume[Base->Key].Directory) return EFI_INVALID_PARAMETER;
  std::optional<std::u16string> Path = Resolve(Base->Key, Name);
  if (!Path) return EFI_INVALID_PARAMETER;
  std::u16string Key = Upper(*Path);
  // Tested before the file is looked up, so opening a missing file for writing on a protected
  // volume gives this status, not EFI_NOT_FOUND.
  if ((Mode & Write) != 0 && F.WriteProtected) return EFI_WRITE_PROTECTED;
  std::u16string Parent = ParentOf(Key);
  if (!Parent.empty() && (F.Volume.count(Parent) == 0 || !F.Volume[Parent].Directory)) return EFI_NOT_FOUND;
  auto Found = F.Volume.find(Key);
  // The root has no node, so it must be answered before Found is taken to mean a missing file.
  if (Key.empty()) {
    *New = &F.NewHandle(Key, Mode)->Protocol;
    return EFI_SUCCESS;
  }
  if (Found == F.Volume.end()) {
    if ((Mode & Create) == 0) return EFI_NOT_FOUND;
    bool Directory = (Attributes & EFI_FILE_DIRECTORY) != 0;
    // The node keeps the name as the caller spelled it, while the key is upper case. Attributes
    // matter only for a new file; with Create, an existing one is opened with its contents intact.
    F.Volume[Key] = VolumeNode{LeafOf(*Path), Directory, Attributes | (Directory ? 0 : EFI_FILE_ARCHIVE), ""};
  } else if ((Mode & Write) != 0 && (Found->second.Attribute & EFI_FILE_READ_ONLY) != 0) {
    return EFI_ACCESS_DENIED;
  }
  *New = &F.NewHandle(Key, Mode)->Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileClose(EFI_FILE_PROTOCOL *This) {
  FileHandle *File = FileOf(This);
  if (File != nullptr) File->Open = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileDelete(EFI_FILE_PROTOCOL *This) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  // The handle is closed even when the deletion is refused, and the refusals below are warnings,
  // which EFI_ERROR does not catch.
  File->Open = false;
  if (File->Key.empty() || (File->Mode & EFI_FILE_MODE_WRITE) == 0) return EFI_WARN_DELETE_FAILURE;
  for (const auto &[Key, Node] : F.Volume) {
    // Comparing with the backslash included keeps "\AB" from counting as a child of "\A". A
    // directory with anything in it is not deleted.
    if (Key.size() > File->Key.size() && Key.compare(0, File->Key.size() + 1, File->Key + u"\\") == 0) return EFI_WARN_DELETE_FAILURE;
  }
  F.Volume.erase(File->Key);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileRead(EFI_FILE_PROTOCOL *This, UINTN *Size, VOID *Buffer) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  bool Directory = File->Key.empty() || F.Volume[File->Key].Directory;
  F.Assert(!Directory, "Read of a directory handle (it lists the directory)");
  if (Directory) return EFI_DEVICE_ERROR;
  const std::string &Data = F.Volume[File->Key].Data;
  // A position exactly at the end is no error: the read succeeds with 0 bytes.
  if (File->Position > Data.size()) return EFI_DEVICE_ERROR;
  // At position 8 of a 10-byte file, a request for 5 bytes takes 2, and *Size then tells the
  // caller so.
  size_t Taken = std::min<size_t>(*Size, Data.size() - File->Position);
  std::memcpy(Buffer, Data.data() + File->Position, Taken);
  File->Position += Taken;
  *Size = Taken;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileWrite(EFI_FILE_PROTOCOL *This, UINTN *Size, const VOID *Buffer) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  if (File->Key.empty() || F.Volume[File->Key].Directory) return EFI_UNSUPPORTED;
  if ((File->Mode & EFI_FILE_MODE_WRITE) == 0) return EFI_ACCESS_DENIED;
  std::string &Data = F.Volume[File->Key].Data;
  size_t End = File->Position + *Size;
  // Only growth needs room: 5 bytes at position 8 of a 10-byte file end at 13 and need 3 more. A
  // write that does not fit stores nothing at all.
  if (End > Data.size() && F.VolumeBytes() + (End - Data.size()) > F.VolumeCapacity) {
    *Size = 0;
    return EFI_VOLUME_FULL;
  }
  // FAT's driver leaves what the clusters held in a gap before the position.
  if (End > Data.size()) Data.resize(End, kStaleVolumeByte);
  // The address is taken after the resize, which may move the data. Writing 5 bytes at position 20
  // of a 10-byte file leaves stale bytes at 10 to 19.
  std::memcpy(Data.data() + File->Position, Buffer, *Size);
  File->Position = End;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileGetPosition(EFI_FILE_PROTOCOL *This, UINT64 *Position) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  if (File->Key.empty() || F.Volume[File->Key].Directory) return EFI_UNSUPPORTED;
  *Position = File->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileSetPosition(EFI_FILE_PROTOCOL *This, UINT64 Position) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  // A directory can only be rewound, and its position is 0 already.
  if (File->Key.empty() || F.Volume[File->Key].Directory) return Position == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
  File->Position = Position == EFI_FILE_POSITION_END ? F.Volume[File->Key].Data.size() : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileGetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN *Size, VOID *Buffer) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  if (!CompareGuid(*Type, gEfiFileInfoGuid)) return EFI_UNSUPPORTED;
  VolumeNode Root{u"", true, EFI_FILE_DIRECTORY, ""};
  const VolumeNode &Node = File->Key.empty() ? Root : F.Volume[File->Key];
  // The name's terminator is counted: "AB.TXT" needs 7 units, 14 bytes, after the fixed fields.
  size_t Needed = offsetof(EFI_FILE_INFO, FileName) + (Node.Name.size() + 1) * sizeof(CHAR16);
  // Callers can ask with a small buffer first, then allocate the size returned here.
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *Info = static_cast<EFI_FILE_INFO *>(Buffer);
  std::memset(Info, 0, Needed);
  Info->Size = Needed;
  Info->FileSize = Info->PhysicalSize = Node.Data.size();
  Info->Attribute = Node.Attribute;
  std::memcpy(Info->FileName, Node.Name.c_str(), (Node.Name.size() + 1) * sizeof(CHAR16));
  *Size = Needed;
  return EFI_SUCCESS;
}

// A new size, a new name (a path from the root, or a name in the same directory), or new
// attributes; a name another file has, or a directory's bit changed, is refused.
EFI_STATUS EFIAPI FakeFirmware::FileSetInfo(EFI_FILE_PROTOCOL *This, const EFI_GUID *Type, UINTN Size, const VOID *Buffer) {
  FakeFirmware &F = Get();
  FileHandle *File = FileOf(This);
  if (File == nullptr) return EFI_INVALID_PARAMETER;
  if (!CompareGuid(*Type, gEfiFileInfoGuid)) return EFI_UNSUPPORTED;
  const auto *Info = static_cast<const EFI_FILE_INFO *>(Buffer);
  // The buffer must hold the fixed fields and at least a terminator, and the size the structure
  // claims must fit in what was passed.
  if (Size < offsetof(EFI_FILE_INFO, FileName) + sizeof(CHAR16) || Info->Size > Size) return EFI_BAD_BUFFER_SIZE;
  if (File->Key.empty()) return EFI_ACCESS_DENIED;
  if ((File->Mode & EFI_FILE_MODE_WRITE) == 0) return EFI_ACCESS_DENIED;
  VolumeNode &Node = F.Volume[File->Key];
  // The exclusive or leaves the bits that differ, so this refuses turning a file into a directory
  // or back.
  if (((Info->Attribute ^ Node.Attribute) & EFI_FILE_DIRECTORY) != 0) return EFI_ACCESS_DENIED;
  if (Node.Directory && Info->FileSize != 0) return EFI_ACCESS_DENIED;
  std::u16string Name(Info->FileName);
  // The comparison heeds case, so "a.txt" to "A.TXT" is a rename whose key stays the same. It
  // skips the checks for a taken name and works for directories too.
  if (Name != Node.Name) {
    std::optional<std::u16string> Path = Resolve(ParentOf(File->Key), Name);
    if (!Path) return EFI_INVALID_PARAMETER;
    std::u16string Key = Upper(*Path);
    if (Key != File->Key) {
      if (F.Volume.count(Key) != 0) return EFI_ACCESS_DENIED;
      std::u16string Parent = ParentOf(Key);
      if (!Parent.empty() && (F.Volume.count(Parent) == 0 || !F.Volume[Parent].Directory)) return EFI_NOT_FOUND;
      if (Node.Directory) return EFI_ACCESS_DENIED;  // moving directories is not modelled
    }
    // Copied because Node refers into the map and dies with the erase, which is also why the node
    // is looked up again below.
    VolumeNode Moved = Node;
    Moved.Name = LeafOf(*Path);
    F.Volume.erase(File->Key);
    F.Volume[Key] = Moved;
    // Other open handles on the file follow it to the new key; otherwise they would look up a path
    // that is gone.
    for (const auto &Other : F.Handles) {
      if (Other->Open && Other->Key == File->Key && Other.get() != File) Other->Key = Key;
    }
    File->Key = Key;
  }
  VolumeNode &Renamed = F.Volume[File->Key];
  if (Info->FileSize > Renamed.Data.size() && F.VolumeBytes() + (Info->FileSize - Renamed.Data.size()) > F.VolumeCapacity) return EFI_VOLUME_FULL;
  // Growth here fills with zeros, unlike the stale bytes of FileWrite. A smaller size cuts the
  // data and leaves handle positions alone, so they may end up past the end.
  Renamed.Data.resize(Info->FileSize, '\0');
  Renamed.Attribute = Info->Attribute;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::FileFlush(EFI_FILE_PROTOCOL *This) {
  // Writes reach the map at once, so there is nothing to flush, but FileOf still checks the handle
  // and the priority.
  return FileOf(This) == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}
