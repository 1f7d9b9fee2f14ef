// efi-exports: finds the export table in a libcDLL image (x64 or AArch64), lists its rows and
// the image version, and with --check verifies the image and the table the way a loader and
// DLL_LINK_PROTOCOL rely on them, the PE header's flags as the build states them, and (given
// --expect-version) the image version.
//
// The table is found through its content, not through symbols (the image has none): the library
// GUID's bytes, then the one 8-byte slot holding that GUID's address, which is the header's
// LibraryGuid; TableSize is the qword before it and the rows follow the header.
#include <llvm/BinaryFormat/COFF.h>
#include <llvm/BinaryFormat/Magic.h>
#include <llvm/Object/COFF.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/MemoryBuffer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libcDLL.h>

namespace {

using llvm::object::COFFObjectFile;

// The library GUID as it lies in the image: PE images and the host are both little-endian.
const uint8_t *const kLibraryGuid = reinterpret_cast<const uint8_t *>(&gLibcDLLLibraryGuid);
constexpr size_t kLibraryGuidSize = sizeof(EFI_GUID);
constexpr uint32_t kHeaderSize = sizeof(DLL_EXPORT_TABLE);
constexpr uint32_t kRowSize = sizeof(DLL_EXPORT_ENTRY);

struct Section {
  std::string Name;
  uint32_t Rva;
  uint32_t Extent;  // bytes the section spans in memory
  bool Executable;
  bool Writable;
  uint32_t FileOffset;
  llvm::ArrayRef<uint8_t> Bytes;  // the part backed by the file; the rest reads as zero
};

struct Image {
  std::unique_ptr<llvm::MemoryBuffer> Buffer;
  std::unique_ptr<COFFObjectFile> Coff;
  uint64_t Base = 0;
  uint64_t Size = 0;
  std::vector<Section> Sections;

  // The file-backed bytes [Rva, Rva + Count), if one section holds them all.
  const uint8_t *Bytes(uint64_t Rva, uint64_t Count) const {
    for (const Section &S : Sections) {
      if (Rva >= S.Rva && Rva - S.Rva <= S.Bytes.size() && Count <= S.Bytes.size() - (Rva - S.Rva)) {
        return S.Bytes.data() + (Rva - S.Rva);
      }
    }
    return nullptr;
  }

  std::optional<uint64_t> Qword(uint64_t Rva) const {
    const uint8_t *At = Bytes(Rva, 8);
    if (At == nullptr) return std::nullopt;
    uint64_t Value;
    std::memcpy(&Value, At, 8);  // PE images and the host are both little-endian
    return Value;
  }

  // The NUL-terminated string at Rva, if it ends inside the section it starts in.
  std::optional<std::string_view> String(uint64_t Rva) const {
    const uint8_t *Start = Bytes(Rva, 1);
    if (Start == nullptr) return std::nullopt;
    for (const Section &S : Sections) {
      if (Start >= S.Bytes.data() && Start < S.Bytes.data() + S.Bytes.size()) {
        size_t Left = S.Bytes.data() + S.Bytes.size() - Start;
        const void *Nul = std::memchr(Start, 0, Left);
        if (Nul == nullptr) return std::nullopt;
        return std::string_view(reinterpret_cast<const char *>(Start), static_cast<const uint8_t *>(Nul) - Start);
      }
    }
    return std::nullopt;
  }

  const Section *SectionOf(uint64_t Rva) const {
    for (const Section &S : Sections) {
      if (Rva >= S.Rva && Rva - S.Rva < S.Extent) return &S;
    }
    return nullptr;
  }

  // An address the loader would rebase: one that lands inside the image.
  std::optional<uint32_t> RvaOf(uint64_t Address) const {
    if (Address < Base || Address - Base >= Size) return std::nullopt;
    return static_cast<uint32_t>(Address - Base);
  }

  uint64_t FileOffset(uint32_t Rva) const {
    const Section *S = SectionOf(Rva);
    return S ? S->FileOffset + (Rva - S->Rva) : 0;
  }
};

struct Row {
  uint32_t Slot;  // RVA of the row
  uint64_t Function;
  uint64_t Name;
  std::optional<std::string_view> Text;
};

struct Table {
  uint32_t Rva;
  uint32_t GuidRva;
  uint64_t TableSize;
  std::vector<Row> Rows;
};

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%llx", static_cast<unsigned long long>(Value));
  return Text;
}

// The processors UEFI runs libcDLL on, by their PE machine numbers.
struct Machine {
  const char *Name;
  uint16_t Number;
};
constexpr Machine kMachines[] = {{"x64", llvm::COFF::IMAGE_FILE_MACHINE_AMD64},
                                 {"AArch64", llvm::COFF::IMAGE_FILE_MACHINE_ARM64}};

const Machine *MachineOf(uint16_t Number) {
  for (const Machine &M : kMachines) {
    if (M.Number == Number) return &M;
  }
  return nullptr;
}

// A name as it can be printed on one line: bytes outside printable ASCII as \xNN.
std::string Printable(std::string_view Name) {
  std::string Text;
  for (unsigned char Byte : Name) {
    if (Byte >= 0x20 && Byte < 0x7F && Byte != '\\') {
      Text += static_cast<char>(Byte);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
      Text += Escape;
    }
  }
  return Text;
}

llvm::Expected<Image> Load(const std::string &Path) {
  auto Buffer = llvm::MemoryBuffer::getFile(Path, /*IsText=*/false, /*RequiresNullTerminator=*/false);
  if (!Buffer) return llvm::createStringError(Buffer.getError(), "cannot read: " + Buffer.getError().message());
  Image Result;
  Result.Buffer = std::move(*Buffer);
  // COFFObjectFile also accepts plain COFF objects, and almost any bytes look like one.
  if (llvm::identify_magic(Result.Buffer->getBuffer()) != llvm::file_magic::pecoff_executable) {
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "not a PE image (no MZ header leading to a PE signature)");
  }
  auto Coff = COFFObjectFile::create(Result.Buffer->getMemBufferRef());
  if (!Coff)
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "truncated or malformed PE image: " + llvm::toString(Coff.takeError()));
  Result.Coff = std::move(*Coff);
  Result.Base = Result.Coff->getImageBase();
  if (const auto *Pe = Result.Coff->getPE32PlusHeader())
    Result.Size = Pe->SizeOfImage;
  else if (const auto *Pe32 = Result.Coff->getPE32Header())
    Result.Size = Pe32->SizeOfImage;

  uint64_t FileSize = Result.Buffer->getBufferSize();
  for (const llvm::object::SectionRef &Ref : Result.Coff->sections()) {
    const llvm::object::coff_section *Header = Result.Coff->getCOFFSection(Ref);
    Section S;
    auto Name = Result.Coff->getSectionName(Header);
    S.Name = Name ? Name->str() : (llvm::consumeError(Name.takeError()), std::string("?"));
    uint64_t End = uint64_t(Header->PointerToRawData) + Header->SizeOfRawData;
    if (Header->SizeOfRawData != 0 && End > FileSize) {
      return llvm::createStringError(llvm::inconvertibleErrorCode(), "truncated: section " + S.Name +
                                                                         " needs the file up to offset " + Hex(End) +
                                                                         ", but it ends at " + Hex(FileSize));
    }
    if (llvm::Error E = Result.Coff->getSectionContents(Header, S.Bytes)) {
      return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                     "malformed section " + S.Name + ": " + llvm::toString(std::move(E)));
    }
    S.Rva = Header->VirtualAddress;
    S.Extent = Header->VirtualSize != 0 ? Header->VirtualSize : Header->SizeOfRawData;
    S.Executable = (Header->Characteristics & llvm::COFF::IMAGE_SCN_MEM_EXECUTE) != 0;
    S.Writable = (Header->Characteristics & llvm::COFF::IMAGE_SCN_MEM_WRITE) != 0;
    S.FileOffset = Header->PointerToRawData;
    Result.Sections.push_back(std::move(S));
  }
  return std::move(Result);
}

llvm::Expected<Table> FindTable(const Image &Img) {
  if (!Img.Coff->getPE32PlusHeader()) {
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "export table not read: the image is not PE32+, so it holds no 64-bit addresses");
  }
  std::vector<uint32_t> Guids;
  for (const Section &S : Img.Sections) {
    for (size_t At = 0; At + kLibraryGuidSize <= S.Bytes.size(); At++) {
      if (std::memcmp(S.Bytes.data() + At, kLibraryGuid, kLibraryGuidSize) == 0) Guids.push_back(S.Rva + At);
    }
  }
  if (Guids.empty())
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "export table not found: the library GUID's bytes are not in the image");

  std::vector<Table> Found;
  for (const Section &S : Img.Sections) {
    for (size_t At = 8; At + 8 <= S.Bytes.size(); At++) {
      uint64_t Value;
      std::memcpy(&Value, S.Bytes.data() + At, 8);
      for (uint32_t Guid : Guids) {
        if (Value == Img.Base + Guid) Found.push_back({static_cast<uint32_t>(S.Rva + At - 8), Guid, 0, {}});
      }
    }
  }
  if (Found.empty())
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "export table not found: no slot holds the library GUID's address");
  if (Found.size() > 1) {
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "export table ambiguous: slots at RVA " + Hex(Found[0].Rva + 8) + " and " +
                                       Hex(Found[1].Rva + 8) + " both hold the library GUID's address");
  }
  Table T = Found[0];
  T.TableSize = *Img.Qword(T.Rva);

  // The rows are counted from the bytes, not from TableSize, so that the two can be compared: a
  // row is a pair of in-image addresses, and the name bytes after the last row never look like one
  // (an address's upper bytes are the image base's, which ASCII text cannot spell).
  for (uint32_t Slot = T.Rva + kHeaderSize;; Slot += kRowSize) {
    auto Function = Img.Qword(Slot);
    auto Name = Img.Qword(Slot + 8);
    if (!Function || !Name || !Img.RvaOf(*Function) || !Img.RvaOf(*Name)) break;
    T.Rows.push_back({Slot, *Function, *Name, Img.String(*Img.RvaOf(*Name))});
  }
  return T;
}

// The image's base relocations, RVA to type, without the padding entries. Read here rather than
// through base_relocs(), whose iterator trusts each block's size and would walk past a corrupt
// directory.
llvm::Expected<std::map<uint32_t, unsigned>> Relocations(const Image &Img) {
  std::map<uint32_t, unsigned> Result;
  const llvm::object::data_directory *Dir = Img.Coff->getDataDirectory(llvm::COFF::BASE_RELOCATION_TABLE);
  if (Dir == nullptr || Dir->RelativeVirtualAddress == 0) return Result;
  const uint8_t *Block = Img.Bytes(Dir->RelativeVirtualAddress, Dir->Size);
  if (Block == nullptr)
    return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                   "base relocation directory lies outside the image's data");
  for (uint32_t Left = Dir->Size; Left >= 8;) {
    uint32_t Page, Size;
    std::memcpy(&Page, Block, 4);
    std::memcpy(&Size, Block + 4, 4);
    if (Size < 8 || Size > Left || Size % 2 != 0)
      return llvm::createStringError(llvm::inconvertibleErrorCode(),
                                     "base relocation block of malformed size " + Hex(Size));
    for (uint32_t At = 8; At < Size; At += 2) {
      uint16_t Entry;
      std::memcpy(&Entry, Block + At, 2);
      if ((Entry >> 12) != llvm::COFF::IMAGE_REL_BASED_ABSOLUTE) Result[Page + (Entry & 0xFFF)] = Entry >> 12;
    }
    Block += Size;
    Left -= Size;
  }
  return Result;
}

std::string Label(const Table &T, size_t Index) {
  const Row &R = T.Rows[Index];
  return "row " + std::to_string(Index) + (R.Text ? " (" + Printable(*R.Text) + ")" : "");
}

// MajorImageVersion.MinorImageVersion of the optional header, as lld-link /version: writes it.
std::string ImageVersion(const COFFObjectFile &Coff) {
  if (const auto *Pe = Coff.getPE32PlusHeader())
    return std::to_string(Pe->MajorImageVersion) + "." + std::to_string(Pe->MinorImageVersion);
  if (const auto *Pe32 = Coff.getPE32Header())
    return std::to_string(Pe32->MajorImageVersion) + "." + std::to_string(Pe32->MinorImageVersion);
  return "?";
}

void List(const std::string &Path, const Image &Img, const Table &T) {
  const Machine *M = MachineOf(Img.Coff->getMachine());
  std::string Kind = M ? M->Name : "machine " + Hex(Img.Coff->getMachine());
  std::printf("%s: export table at RVA %s (file offset %s), TableSize %llu, %zu rows, library GUID at RVA %s, %s image, "
              "image version %s\n",
              Path.c_str(), Hex(T.Rva).c_str(), Hex(Img.FileOffset(T.Rva)).c_str(),
              static_cast<unsigned long long>(T.TableSize), T.Rows.size(), Hex(T.GuidRva).c_str(),
              Kind.c_str(), ImageVersion(*Img.Coff).c_str());
  std::printf("%5s  %-11s  %s\n", "row", "routine RVA", "name");
  std::map<uint64_t, size_t> FirstUse;
  for (size_t Index = 0; Index < T.Rows.size(); Index++) {
    const Row &R = T.Rows[Index];
    std::string Name = R.Text ? Printable(*R.Text) : "<unreadable at " + Hex(R.Name - Img.Base) + ">";
    auto [Use, New] = FirstUse.emplace(R.Function, Index);
    if (!New)
      Name +=
          std::string(Name.size() < 20 ? 20 - Name.size() : 0, ' ') + "  same as row " + std::to_string(Use->second);
    std::printf("%5zu  0x%08llx   %s\n", Index, static_cast<unsigned long long>(R.Function - Img.Base), Name.c_str());
  }
}

using ProblemList = std::vector<std::string>;

// A PE32+ boot-service driver for one of kMachines (for Expected alone, if given) that imports
// nothing.
void CheckImage(const COFFObjectFile &Coff, const Machine *Expected, ProblemList &Found) {
  if (!Coff.getPE32PlusHeader()) Found.push_back("not a PE32+ image");
  uint16_t Number = Coff.getMachine();
  if (Expected != nullptr && Number != Expected->Number) {
    Found.push_back("machine is " + Hex(Number) + ", not " + Expected->Name + " (" + Hex(Expected->Number) + ")");
  } else if (MachineOf(Number) == nullptr) {
    Found.push_back("machine is " + Hex(Number) + ", neither x64 (0x8664) nor AArch64 (0xaa64)");
  }
  if (const auto *Pe = Coff.getPE32PlusHeader();
      Pe && Pe->Subsystem != llvm::COFF::IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER) {
    Found.push_back("subsystem is " + std::to_string(Pe->Subsystem) + ", not EFI boot-service driver (11)");
  }
  if (const auto *Dir = Coff.getDataDirectory(llvm::COFF::IMPORT_TABLE);
      Dir && (Dir->RelativeVirtualAddress != 0 || Dir->Size != 0)) {
    Found.push_back("the image has an import directory (RVA " + Hex(Dir->RelativeVirtualAddress) + ", " +
                    std::to_string(Dir->Size) + " bytes)");
  }
}

struct Flag {
  uint16_t Bit;
  const char *Name;
};

// The header's flags exactly as cmake/UefiImage.cmake states them: an executable image whose
// relocations are kept, that takes any 64-bit address, and whose data need not be executable
// (NX_COMPAT); none of the flags that only Windows reads. Each flag too many or missing is named.
constexpr uint16_t kImageFlags = llvm::COFF::IMAGE_FILE_EXECUTABLE_IMAGE | llvm::COFF::IMAGE_FILE_LARGE_ADDRESS_AWARE;
// An arm64 image also has DYNAMIC_BASE, which lld-link will not leave out for that machine.
constexpr uint16_t kDllFlags = llvm::COFF::IMAGE_DLL_CHARACTERISTICS_NX_COMPAT;
constexpr uint16_t kArm64DllFlags = kDllFlags | llvm::COFF::IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE;
constexpr Flag kImageFlagNames[] = {
    {0x0001, "RELOCS_STRIPPED"}, {0x0002, "EXECUTABLE_IMAGE"}, {0x0004, "LINE_NUMS_STRIPPED"},
    {0x0008, "LOCAL_SYMS_STRIPPED"}, {0x0010, "AGGRESSIVE_WS_TRIM"}, {0x0020, "LARGE_ADDRESS_AWARE"},
    {0x0040, "reserved bit 0x40"}, {0x0080, "BYTES_REVERSED_LO"}, {0x0100, "32BIT_MACHINE"},
    {0x0200, "DEBUG_STRIPPED"}, {0x0400, "REMOVABLE_RUN_FROM_SWAP"}, {0x0800, "NET_RUN_FROM_SWAP"},
    {0x1000, "SYSTEM"}, {0x2000, "DLL"}, {0x4000, "UP_SYSTEM_ONLY"}, {0x8000, "BYTES_REVERSED_HI"}};
constexpr Flag kDllFlagNames[] = {
    {0x0001, "reserved bit 0x1"}, {0x0002, "reserved bit 0x2"}, {0x0004, "reserved bit 0x4"},
    {0x0008, "reserved bit 0x8"}, {0x0010, "reserved bit 0x10"}, {0x0020, "HIGH_ENTROPY_VA"},
    {0x0040, "DYNAMIC_BASE"}, {0x0080, "FORCE_INTEGRITY"}, {0x0100, "NX_COMPAT"}, {0x0200, "NO_ISOLATION"},
    {0x0400, "NO_SEH"}, {0x0800, "NO_BIND"}, {0x1000, "APPCONTAINER"}, {0x2000, "WDM_DRIVER"},
    {0x4000, "GUARD_CF"}, {0x8000, "TERMINAL_SERVER_AWARE"}};

void CheckFlags(const char *Field, uint16_t Value, uint16_t Expected, const Flag (&Names)[16], ProblemList &Found) {
  for (const Flag &F : Names) {
    std::string Named = std::string(F.Name) + " (" + Hex(F.Bit) + ")";
    if ((Value & F.Bit) != 0 && (Expected & F.Bit) == 0)
      Found.push_back(std::string(Field) + " " + Hex(Value) + " has " + Named + ", which this image must not claim");
    if ((Value & F.Bit) == 0 && (Expected & F.Bit) != 0)
      Found.push_back(std::string(Field) + " " + Hex(Value) + " lacks " + Named);
  }
}

// The PE header as a reproducible link leaves it: no time stamp and no debug directory (which
// would name files of the build folder). Its flags, and what NX_COMPAT promises the firmware's
// memory protection: sections on page boundaries, none both writable and executable.
void CheckHeader(const Image &Img, ProblemList &Found) {
  const COFFObjectFile &Coff = *Img.Coff;
  const auto *Pe = Coff.getPE32PlusHeader();
  if (Pe == nullptr) return;
  if (Coff.getTimeDateStamp() != 0)
    Found.push_back("TimeDateStamp is " + Hex(Coff.getTimeDateStamp()) + ", not 0: the link's time makes every build differ");
  CheckFlags("Characteristics", Coff.getCharacteristics(), kImageFlags, kImageFlagNames, Found);
  CheckFlags("DllCharacteristics", Pe->DLLCharacteristics,
             Coff.getMachine() == llvm::COFF::IMAGE_FILE_MACHINE_ARM64 ? kArm64DllFlags : kDllFlags, kDllFlagNames, Found);
  if (Pe->SectionAlignment < 4096)
    Found.push_back("SectionAlignment is " + std::to_string(Pe->SectionAlignment) +
                    ", below the 4 KiB page that memory protection works in");
  for (const Section &S : Img.Sections) {
    if (S.Executable && S.Writable) Found.push_back("section " + S.Name + " is both writable and executable");
  }
  if (const auto *Dir = Coff.getDataDirectory(llvm::COFF::DEBUG_DIRECTORY);
      Dir && (Dir->RelativeVirtualAddress != 0 || Dir->Size != 0)) {
    Found.push_back("the image has a debug directory (RVA " + Hex(Dir->RelativeVirtualAddress) + ")");
  }
}

// TableSize: 16 + 16 * rows, ending where the first name starts.
void CheckSize(const Image &Img, const Table &T, std::optional<size_t> ExpectRows, ProblemList &Found) {
  size_t Rows = T.Rows.size();
  uint64_t RowsEnd = kHeaderSize + uint64_t(kRowSize) * Rows;
  if (ExpectRows && Rows != *ExpectRows)
    Found.push_back("the table has " + std::to_string(Rows) + " rows, expected " + std::to_string(*ExpectRows));
  if (T.TableSize != RowsEnd) {
    Found.push_back("TableSize is " + std::to_string(T.TableSize) + ", but the table has " + std::to_string(Rows) +
                    " rows (16 + 16 * rows = " + std::to_string(RowsEnd) + ")");
  }
  int64_t FirstName = INT64_MAX;
  for (const Row &R : T.Rows) FirstName = std::min(FirstName, int64_t(R.Name - Img.Base) - int64_t(T.Rva));
  if (Rows != 0 && int64_t(T.TableSize) != FirstName) {
    Found.push_back("TableSize " + std::to_string(T.TableSize) + " does not reach the first name, which starts " +
                    std::to_string(FirstName) + " bytes after the header");
  }
}

// Each row: its routine in an executable section, its name packed in row order, sorted, unique.
void CheckRows(const Image &Img, const Table &T, ProblemList &Found) {
  std::map<std::string_view, size_t> Seen;
  uint64_t Packed = T.Rva + kHeaderSize + uint64_t(kRowSize) * T.Rows.size();  // where the next name belongs
  for (size_t Index = 0; Index < T.Rows.size(); Index++) {
    const Row &R = T.Rows[Index];
    uint64_t NameRva = R.Name - Img.Base;
    const Section *Code = Img.SectionOf(R.Function - Img.Base);
    if (Code == nullptr || !Code->Executable)
      Found.push_back(Label(T, Index) + ": Function " + Hex(R.Function - Img.Base) +
                      " is not inside an executable section");
    if (!R.Text) {
      Found.push_back(Label(T, Index) + ": Name " + Hex(NameRva) +
                      " is not a NUL-terminated string inside the image's data");
      continue;
    }
    if (NameRva != Packed)
      Found.push_back(Label(T, Index) + ": name at RVA " + Hex(NameRva) +
                      ", but packed in row order it belongs at " + Hex(Packed));
    Packed += R.Text->size() + 1;
    if (auto [First, New] = Seen.emplace(*R.Text, Index); !New)
      Found.push_back(Label(T, Index) + ": the same name as row " + std::to_string(First->second));
    // string_view compares like memcmp: bytes as unsigned, the shorter prefix first.
    if (Index > 0 && T.Rows[Index - 1].Text && T.Rows[Index - 1].Text->compare(*R.Text) > 0) {
      Found.push_back("rows " + std::to_string(Index - 1) + " and " + std::to_string(Index) + " out of order: \"" +
                      Printable(*T.Rows[Index - 1].Text) + "\" sorts after \"" + Printable(*R.Text) + "\"");
    }
  }
}

// A DIR64 base relocation on LibraryGuid and on every Function and Name; none on TableSize.
void CheckRelocations(const Image &Img, const Table &T, ProblemList &Found) {
  auto Relocated = Relocations(Img);
  if (!Relocated) {
    Found.push_back(llvm::toString(Relocated.takeError()));
    return;
  }
  auto Dir64 = [&](uint32_t Rva) {
    auto At = Relocated->find(Rva);
    return At != Relocated->end() && At->second == llvm::COFF::IMAGE_REL_BASED_DIR64;
  };
  if (!Dir64(T.Rva + 8)) Found.push_back("LibraryGuid has no DIR64 base relocation");
  // Any relocation whose bytes overlap TableSize's would change it at load time.
  auto Near = Relocated->lower_bound(T.Rva > 7 ? T.Rva - 7 : 0);
  if (Near != Relocated->end() && Near->first < T.Rva + 8) Found.push_back("TableSize has a base relocation");
  for (size_t Index = 0; Index < T.Rows.size(); Index++) {
    if (!Dir64(T.Rows[Index].Slot)) Found.push_back(Label(T, Index) + ": Function has no DIR64 base relocation");
    if (!Dir64(T.Rows[Index].Slot + 8)) Found.push_back(Label(T, Index) + ": Name has no DIR64 base relocation");
  }
}

// Every problem of the image and its table, one line each.
ProblemList Check(const Image &Img, const Table *Located, const std::string &NotFound, std::optional<size_t> ExpectRows,
                  const Machine *ExpectMachine, const std::optional<std::string> &ExpectVersion) {
  ProblemList Found;
  CheckImage(*Img.Coff, ExpectMachine, Found);
  CheckHeader(Img, Found);
  if (ExpectVersion && ImageVersion(*Img.Coff) != *ExpectVersion)
    Found.push_back("image version is " + ImageVersion(*Img.Coff) + ", expected " + *ExpectVersion);
  if (Located == nullptr) {
    Found.push_back(NotFound);
    return Found;
  }
  CheckSize(Img, *Located, ExpectRows, Found);
  CheckRows(Img, *Located, Found);
  CheckRelocations(Img, *Located, Found);
  return Found;
}

int Usage() {
  std::fprintf(stderr,
               "usage: efi-exports [--check] [--expect-rows N] [--machine x64|AArch64] [--expect-version MAJOR.MINOR] "
               "IMAGE.efi\n");
  return 2;
}

}  // namespace

int main(int Argc, char **Argv) {
  bool CheckMode = false;
  std::optional<size_t> ExpectRows;
  const Machine *ExpectMachine = nullptr;
  std::optional<std::string> ExpectVersion;
  std::string Path;
  for (int Index = 1; Index < Argc; Index++) {
    std::string_view Arg = Argv[Index];
    if (Arg == "--check") {
      CheckMode = true;
    } else if (Arg == "--expect-rows" && Index + 1 < Argc) {
      char *End;
      ExpectRows = std::strtoull(Argv[++Index], &End, 10);
      if (*End != '\0' || End == Argv[Index]) return Usage();
      CheckMode = true;
    } else if (Arg == "--machine" && Index + 1 < Argc) {
      std::string_view Name = Argv[++Index];
      for (const Machine &M : kMachines) {
        if (llvm::StringRef(M.Name).equals_insensitive(Name)) ExpectMachine = &M;
      }
      if (ExpectMachine == nullptr) return Usage();
      CheckMode = true;
    } else if (Arg == "--expect-version" && Index + 1 < Argc) {
      ExpectVersion = Argv[++Index];
      CheckMode = true;
    } else if (Path.empty() && !Arg.starts_with("-")) {
      Path = Arg;
    } else {
      return Usage();
    }
  }
  if (Path.empty()) return Usage();

  auto Img = Load(Path);
  if (!Img) {
    std::fprintf(stderr, "%s: %s\n", Path.c_str(), llvm::toString(Img.takeError()).c_str());
    return 1;
  }
  std::optional<Table> Found;
  std::string NotFound;
  if (auto Located = FindTable(*Img))
    Found = std::move(*Located);
  else
    NotFound = llvm::toString(Located.takeError());
  if (!CheckMode) {
    if (!Found) {
      std::fprintf(stderr, "%s: image version %s; %s\n", Path.c_str(), ImageVersion(*Img->Coff).c_str(), NotFound.c_str());
      return 1;
    }
    List(Path, *Img, *Found);
    return 0;
  }
  ProblemList Problems = Check(*Img, Found ? &*Found : nullptr, NotFound, ExpectRows, ExpectMachine, ExpectVersion);
  for (const std::string &Problem : Problems) std::printf("%s: %s\n", Path.c_str(), Problem.c_str());
  if (!Problems.empty()) {
    std::printf("%s: %zu check(s) failed\n", Path.c_str(), Problems.size());
    return 1;
  }
  std::printf("%s: export table checks passed (%zu rows, %s image, image version %s)\n", Path.c_str(),
              Found->Rows.size(), MachineOf(Img->Coff->getMachine())->Name, ImageVersion(*Img->Coff).c_str());
  return 0;
}
