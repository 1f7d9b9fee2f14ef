#include "FakeFirmware.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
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
  if (posix_memalign(&Allocation, FakeFirmware::kPoolAlignment, FakeFirmware::kPoolOffset + Size) != 0) return nullptr;
  ASAN_POISON_MEMORY_REGION(Allocation, FakeFirmware::kPoolOffset);
  void *Block = static_cast<char *>(Allocation) + FakeFirmware::kPoolOffset;
  std::memset(Block, FakeFirmware::kNewPoolByte, Size);
  return Block;
}

void DeletePoolBlock(void *Block, size_t Size) {
  void *Allocation = static_cast<char *>(Block) - FakeFirmware::kPoolOffset;
  ASAN_UNPOISON_MEMORY_REGION(Allocation, FakeFirmware::kPoolOffset + Size);
  std::free(Allocation);
}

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

FakeFirmware::AssertionHandlerFunction FakeFirmware::AssertionHandler = PrintAndAbort;

void FakeFirmware::Assert(bool Holds, const std::string &Text) {
  if (Holds) return;
  Assertions++;
  AssertionHandler(Text);
}

FakeFirmware &FakeFirmware::Get() {
  static FakeFirmware Instance;
  return Instance;
}

FakeFirmware::FakeFirmware() : Handle(&gImageHandleTag) {
  System.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  System.BootServices = &Boot;
  System.RuntimeServices = &Runtime;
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

void FakeFirmware::Reset() {
  for (auto &[Block, Size] : Blocks) DeletePoolBlock(Block, Size);
  Blocks.clear();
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
  Registration = LinkCall{};
  Image = EFI_LOADED_IMAGE_PROTOCOL{};
  Image.SystemTable = &System;
}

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
  LookedUp.insert(Name);
  if (Registration.Start == nullptr && !StartDriver()) {
    std::fprintf(stderr, "the driver did not start and register its table\n");
    std::abort();
  }
  const DLL_EXPORT_ENTRY *Row = FindExport(Registration, Name);
  if (Row == nullptr) {
    std::fprintf(stderr, "%s is not exported\n", Name);
    std::abort();
  }
  return Row->Function;
}

const DLL_EXPORT_ENTRY *RegisteredRows(const LinkCall &Registration, size_t *Count) {
  auto *Table = static_cast<const DLL_EXPORT_TABLE *>(Registration.Start);
  *Count = (Table->TableSize - sizeof(DLL_EXPORT_TABLE)) / sizeof(DLL_EXPORT_ENTRY);
  return reinterpret_cast<const DLL_EXPORT_ENTRY *>(Table + 1);
}

const DLL_EXPORT_ENTRY *FindExport(const LinkCall &Registration, const char *Name) {
  size_t Count;
  const DLL_EXPORT_ENTRY *Rows = RegisteredRows(Registration, &Count);
  for (size_t Index = 0; Index < Count; Index++) {
    if (std::strcmp(Rows[Index].Name, Name) == 0) return &Rows[Index];
  }
  return nullptr;
}

size_t FakeFirmware::OutstandingBytes() const {
  size_t Total = 0;
  for (const auto &[Block, Size] : Blocks) Total += Size;
  return Total;
}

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
  F.AllocateCalls++;
  F.AllocationSizes.push_back(Size);
  F.PoolTypes.push_back(PoolType);
  bool Fail = F.FailAllAllocations || F.FailAllocationNumber == 1;
  if (F.FailAllocationNumber != 0) F.FailAllocationNumber--;
  void *Block = Fail || Size > kLargestPoolRequest ? nullptr : NewPoolBlock(Size);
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
  if (Found == F.Blocks.end()) {
    F.BadFrees++;
    return EFI_INVALID_PARAMETER;
  }
  F.KeepFreedBlock(Found->first, Found->second);
  F.Blocks.erase(Found);
  return EFI_SUCCESS;
}

// Filled with the freed pattern and kept aside (poisoned), the oldest released once too many are.
void FakeFirmware::KeepFreedBlock(void *Block, size_t Size) {
  std::memset(Block, kFreedPoolByte, Size);
  ASAN_POISON_MEMORY_REGION(Block, Size);
  Freed.emplace_back(Block, Size);
  FreedBytes += Size;
  ReleaseFreedBlocks(kFreedBlocksKept, kFreedBytesKept);
}

// Back to the host until no more than Blocks blocks of no more than Bytes bytes are kept.
void FakeFirmware::ReleaseFreedBlocks(size_t Blocks, size_t Bytes) {
  while (!Freed.empty() && (Freed.size() > Blocks || FreedBytes > Bytes)) {
    auto [Block, Size] = Freed.front();
    Freed.pop_front();
    FreedBytes -= Size;
    DeletePoolBlock(Block, Size);
  }
}

bool FakeFirmware::HoldsFreedPattern(const void *Block) const {
  for (const auto &[Kept, Size] : Freed) {
    if (Kept != Block) continue;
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
  if (EFI_ERROR(F.LocateProtocolStatus)) return F.LocateProtocolStatus;
  if (!CompareGuid(*Protocol, gDllLinkProtocolGuid)) return EFI_NOT_FOUND;
  *Interface = &F.Protocol;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  FakeFirmware &F = Get();
  F.HandleProtocolTpls.push_back(F.Tpl);
  *Interface = nullptr;
  if (EFI_ERROR(F.HandleProtocolStatus)) return F.HandleProtocolStatus;
  auto Found = F.Images.find(Handle);
  if (Handle != F.Handle && Found == F.Images.end()) return EFI_INVALID_PARAMETER;
  if (!CompareGuid(*Protocol, gEfiLoadedImageProtocolGuid)) return EFI_UNSUPPORTED;
  *Interface = Handle == F.Handle ? &F.Image : &Found->second;
  return EFI_SUCCESS;
}

EFI_TPL EFIAPI FakeFirmware::RaiseTPL(EFI_TPL NewTpl) {
  FakeFirmware &F = Get();
  EFI_TPL Old = F.Tpl;
  F.TplFaults += NewTpl < Old;
  F.Assert(NewTpl >= Old, "RaiseTPL to " + TplName(NewTpl) + " from " + TplName(Old) + ", a lower priority");
  F.Tpl = NewTpl;
  return Old;
}

VOID EFIAPI FakeFirmware::RestoreTPL(EFI_TPL OldTpl) {
  FakeFirmware &F = Get();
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
  if (EFI_ERROR(F.GetTimeStatus)) return F.GetTimeStatus;
  *Time = F.Clock;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::Stall(UINTN Microseconds) {
  Get().Stalls.push_back(Microseconds);
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(Microseconds, kStallSleptMicroseconds)));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::RegisterExports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::RegisterExports, Handle, Start, End});
  return Get().RegisterExportsStatus;
}

EFI_STATUS EFIAPI FakeFirmware::UnregisterExports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::UnregisterExports, Handle, Start, End});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::ResolveImports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::ResolveImports, Handle, Start, End});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::ReleaseImports(EFI_HANDLE Handle, const VOID *Start, const VOID *End) {
  Get().LinkCalls.push_back({LinkOperation::ReleaseImports, Handle, Start, End});
  return EFI_SUCCESS;
}
