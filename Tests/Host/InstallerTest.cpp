// The installer's work on the boot manager's variables, against a fake variable store: the
// options it writes byte for byte, DriverOrder, a second run, removal, and every failed write
// undone.
#include <Installer.h>
#include <Console.h>
#include <EfiStatus.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<UINT8>;

// The runtime services' variable calls over a map, with a write that can be made to fail.
class FakeVariables {
 public:
  struct Value {
    UINT32 Attributes;
    Bytes Data;
    bool operator==(const Value &) const = default;
  };
  using Key = std::pair<std::u16string, std::array<UINT8, 16>>;
  using Store = std::map<Key, Value>;

  // The runtime services' callbacks carry no context: the newest store is the one they serve.
  FakeVariables() {
    Instance = this;
    Runtime.GetVariable = GetVariable;
    Runtime.GetNextVariableName = GetNextVariableName;
    Runtime.SetVariable = SetVariable;
  }

  static Key GlobalKey(const std::u16string &Name) { return {Name, GuidBytes(gEfiGlobalVariableGuid)}; }
  void SetGlobal(const std::u16string &Name, const Bytes &Data) {
    Variables[GlobalKey(Name)] = {EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Data};
  }
  const Value *Global(const std::u16string &Name) const {
    auto Found = Variables.find(GlobalKey(Name));
    return Found == Variables.end() ? nullptr : &Found->second;
  }

  EFI_RUNTIME_SERVICES Runtime{};
  Store Variables;
  size_t Writes = 0;          // SetVariable calls so far
  std::set<size_t> FailWrites;  // the 1-based writes that fail with EFI_DEVICE_ERROR

 private:
  static std::array<UINT8, 16> GuidBytes(const EFI_GUID &Guid) {
    std::array<UINT8, 16> Bytes;
    std::memcpy(Bytes.data(), &Guid, 16);
    return Bytes;
  }

  static EFI_STATUS EFIAPI GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data) {
    auto Found = Instance->Variables.find({Name, GuidBytes(*Guid)});
    if (Found == Instance->Variables.end()) {
      return EFI_NOT_FOUND;
    }
    if (*Size < Found->second.Data.size()) {
      *Size = Found->second.Data.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    *Size = Found->second.Data.size();
    *Attributes = Found->second.Attributes;
    std::memcpy(Data, Found->second.Data.data(), *Size);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetNextVariableName(UINTN *Size, CHAR16 *Name, EFI_GUID *Guid) {
    Store &Variables = Instance->Variables;
    auto Next = Variables.begin();
    if (Name[0] != u'\0') {
      Next = Variables.find({Name, GuidBytes(*Guid)});
      if (Next == Variables.end()) {
        return EFI_INVALID_PARAMETER;
      }
      ++Next;
    }
    if (Next == Variables.end()) {
      return EFI_NOT_FOUND;
    }
    UINTN Needed = (Next->first.first.size() + 1) * sizeof(CHAR16);
    if (*Size < Needed) {
      *Size = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(Name, Next->first.first.c_str(), Needed);
    std::memcpy(Guid, Next->first.second.data(), 16);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, const VOID *Data) {
    if (Instance->FailWrites.count(++Instance->Writes) != 0) {
      return EFI_DEVICE_ERROR;
    }
    Key Where{Name, GuidBytes(*Guid)};
    if (Size == 0) {
      return Instance->Variables.erase(Where) == 1 ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
    const UINT8 *From = static_cast<const UINT8 *>(Data);
    Instance->Variables[Where] = {Attributes, Bytes(From, From + Size)};
    return EFI_SUCCESS;
  }

  static inline FakeVariables *Instance;
};

// Console output, collected.
struct CapturedConsole {
  CapturedConsole() {
    Text.clear();
    Output.OutputString = OutputString;
    System.ConOut = &Output;
    ConsoleInitialize(&System);
  }
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *String) {
    for (; *String != u'\0'; String++) {
      Text += static_cast<char>(*String);
    }
    return EFI_SUCCESS;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Output{};
  EFI_SYSTEM_TABLE System{};
  static inline std::string Text;
};

// A volume's device path: an ACPI node, a PCI node, the end.
const Bytes kVolume = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00,
                       0x01, 0x01, 0x06, 0x00, 0x02, 0x1F,
                       0x7F, 0xFF, 0x04, 0x00};
const Bytes kOtherVolume = {0x01, 0x01, 0x06, 0x00, 0x00, 0x05, 0x7F, 0xFF, 0x04, 0x00};

void Append16(Bytes &Out, const std::u16string &Text) {
  for (char16_t Character : Text) {
    Out.push_back(static_cast<UINT8>(Character));
    Out.push_back(static_cast<UINT8>(Character >> 8));
  }
  Out.push_back(0);
  Out.push_back(0);
}

// EFI_LOAD_OPTION assembled here by hand: attributes, path length, description, the volume's
// nodes, a file path node, the end node.
Bytes LoadOption(UINT32 Attributes, const std::u16string &Description, const Bytes &Volume, const std::u16string &File) {
  Bytes Path(Volume.begin(), Volume.end() - 4);
  UINTN NodeLength = 4 + 2 * (File.size() + 1);
  Path.insert(Path.end(), {0x04, 0x04, static_cast<UINT8>(NodeLength), static_cast<UINT8>(NodeLength >> 8)});
  Append16(Path, File);
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});

  Bytes Option = {static_cast<UINT8>(Attributes), static_cast<UINT8>(Attributes >> 8), static_cast<UINT8>(Attributes >> 16),
                  static_cast<UINT8>(Attributes >> 24), static_cast<UINT8>(Path.size()), static_cast<UINT8>(Path.size() >> 8)};
  Append16(Option, Description);
  Option.insert(Option.end(), Path.begin(), Path.end());
  return Option;
}

Bytes Order(std::initializer_list<UINT16> Numbers) {
  Bytes Out;
  for (UINT16 Number : Numbers) {
    Out.push_back(static_cast<UINT8>(Number));
    Out.push_back(static_cast<UINT8>(Number >> 8));
  }
  return Out;
}

const Bytes kProvider = LoadOption(LOAD_OPTION_ACTIVE, u"libcDLL linkage provider (DllLink.efi)", kVolume, u"\\EFI\\libcDLL\\DllLink.efi");
const Bytes kDriver = LoadOption(LOAD_OPTION_ACTIVE, u"libcDLL C runtime (libcDLL.efi)", kVolume, u"\\EFI\\libcDLL\\libcDLL.efi");
const Bytes kVendor = LoadOption(LOAD_OPTION_ACTIVE, u"Vendor's driver", kVolume, u"\\EFI\\Vendor\\Other.efi");
// libcDLL.efi as a Shell's bcfg might have added it: another description, another case.
const Bytes kHandMade = LoadOption(LOAD_OPTION_ACTIVE, u"mine", kOtherVolume, u"\\efi\\LIBCDLL\\LIBCDLL.EFI");

INSTALLER_LEFT_CHANGED gLeft;  // what the last run left changed

EFI_STATUS Install(FakeVariables &Store, const Bytes &Volume = kVolume) {
  return InstallDriverOptions(&Store.Runtime, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Volume.data()), &gLeft);
}

EFI_STATUS Remove(FakeVariables &Store) { return RemoveDriverOptions(&Store.Runtime, &gLeft); }

// The machines the installer meets (nothing yet; other drivers; ours already, made by hand,
// twice), and the global variables it leaves there.
struct Machine {
  const char *Name;
  void (*Seed)(FakeVariables &);
  std::map<std::u16string, Bytes> Installed;
};

const Bytes kOtherProvider = LoadOption(LOAD_OPTION_ACTIVE, u"libcDLL linkage provider (DllLink.efi)", kOtherVolume, u"\\EFI\\libcDLL\\DllLink.efi");
const Bytes kOtherDriver = LoadOption(LOAD_OPTION_ACTIVE, u"libcDLL C runtime (libcDLL.efi)", kOtherVolume, u"\\EFI\\libcDLL\\libcDLL.efi");

const Machine kMachines[] = {
  {"fresh", [](FakeVariables &) {},
   {{u"Driver0000", kProvider}, {u"Driver0001", kDriver}, {u"DriverOrder", Order({0, 1})}}},
  {"other drivers", [](FakeVariables &Store) {
     Store.SetGlobal(u"Driver0000", kVendor);
     Store.SetGlobal(u"Driver0002", kVendor);
     Store.SetGlobal(u"DriverOrder", Order({2, 0}));
   },
   {{u"Driver0000", kVendor}, {u"Driver0001", kProvider}, {u"Driver0002", kVendor}, {u"Driver0003", kDriver},
    {u"DriverOrder", Order({1, 3, 2, 0})}}},
  {"installed by hand twice", [](FakeVariables &Store) {
     Store.SetGlobal(u"Driver0004", kHandMade);
     Store.SetGlobal(u"Driver0007", kHandMade);
     Store.SetGlobal(u"Driver0001", kVendor);
     Store.SetGlobal(u"DriverOrder", Order({7, 1, 4}));
   },
   {{u"Driver0000", kProvider}, {u"Driver0001", kVendor}, {u"Driver0004", kDriver}, {u"DriverOrder", Order({0, 4, 1})}}},
};

std::map<std::u16string, Bytes> GlobalVariables(const FakeVariables &Store) {
  std::map<std::u16string, Bytes> Found;
  for (const auto &[Key, Value] : Store.Variables) {
    EXPECT_EQ(Key, FakeVariables::GlobalKey(Key.first));
    EXPECT_EQ(Value.Attributes, static_cast<UINT32>(EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS));
    Found[Key.first] = Value.Data;
  }
  return Found;
}

// Its two options first in DriverOrder, the provider's first, the rest kept in their order; a
// second run (from another volume) replaces the same two options and adds nothing.
TEST(Installer, WritesItsOptionsFirstAndReplacesThemOnASecondRun) {
  for (const Machine &Machine : kMachines) {
    SCOPED_TRACE(Machine.Name);
    FakeVariables Store;
    CapturedConsole Console;
    Machine.Seed(Store);

    ASSERT_STATUS(Install(Store), EFI_SUCCESS);
    EXPECT_EQ(GlobalVariables(Store), Machine.Installed);
    EXPECT_NE(Console.Text.find("(DllLink.efi) written"), std::string::npos) << Console.Text;

    std::map<std::u16string, Bytes> Again = Machine.Installed;
    for (auto &[Name, Data] : Again) {
      Data = (Data == kProvider) ? kOtherProvider : (Data == kDriver) ? kOtherDriver : Data;
    }
    ASSERT_STATUS(Install(Store, kOtherVolume), EFI_SUCCESS);
    EXPECT_EQ(GlobalVariables(Store), Again);
    EXPECT_NE(Console.Text.find("(DllLink.efi) replaced"), std::string::npos) << Console.Text;
  }
  EXPECT_NE(CapturedConsole::Text.find("  Driver0004 (libcDLL.efi) replaced"), std::string::npos) << CapturedConsole::Text;
  EXPECT_NE(CapturedConsole::Text.find("  DriverOrder: 0000 0004 0001"), std::string::npos) << CapturedConsole::Text;
}

TEST(Installer, RemovalLeavesTheMachineAsBefore) {
  for (const Machine &Machine : kMachines) {
    SCOPED_TRACE(Machine.Name);
    std::optional<Bytes> Before;
    {
      FakeVariables Fresh;
      Machine.Seed(Fresh);
      if (Fresh.Global(u"DriverOrder") != nullptr) {
        Before = Fresh.Global(u"DriverOrder")->Data;
      }
    }
    FakeVariables Store;
    CapturedConsole Console;
    Machine.Seed(Store);
    ASSERT_STATUS(Install(Store), EFI_SUCCESS);
    FakeVariables::Store Installed = Store.Variables;

    ASSERT_STATUS(Remove(Store), EFI_SUCCESS);
    for (const auto &[Key, Value] : Installed) {
      bool Ours = Value.Data == kProvider || Value.Data == kDriver;
      if (Key.first != u"DriverOrder") {
        EXPECT_EQ(Store.Variables.count(Key), Ours ? 0u : 1u);
      }
    }
    // DriverOrder as it was, less our entries (the hand-made ones included); none when empty.
    const FakeVariables::Value *After = Store.Global(u"DriverOrder");
    if (Machine.Seed == kMachines[2].Seed) {
      Before = Order({1});
    }
    ASSERT_EQ(After != nullptr, Before.has_value());
    if (After != nullptr) {
      EXPECT_EQ(After->Data, *Before);
    }

    // Nothing left of ours: a second removal writes nothing.
    size_t Writes = Store.Writes;
    EXPECT_STATUS(Remove(Store), EFI_SUCCESS);
    EXPECT_EQ(Store.Writes, Writes);
    EXPECT_NE(Console.Text.find("nothing to remove"), std::string::npos) << Console.Text;
  }
}

// Every write of an install or a removal fails in turn. When its undo works, the variables are
// as they were before, the status is the write's, and the console says what failed and what was
// undone. When the undo fails too (all of its writes, or only its first or second: the first
// restores the variable whose write failed, which that failure left as it was), the variables
// named as left changed are exactly those that differ from before the run, and the closing
// line names them instead of claiming the options are as they were.
TEST(Installer, AFailedWriteUndoesEveryChangeOrNamesWhatStayedChanged) {
  const struct {
    const char *What;
    std::vector<size_t> Also;  // further failing writes, counted from the failed one
  } Undoes[] = {{"the undo works", {}},
                {"every undo write fails", {1, 2, 3, 4, 5, 6, 7, 8}},
                {"the first undo write fails", {1}},
                {"the second undo write fails", {2}}};
  size_t Named = 0;
  for (const auto &Undo : Undoes) {
    for (bool Removing : {false, true}) {
      for (const Machine &Machine : kMachines) {
        for (size_t Fail = 1;; Fail++) {
          SCOPED_TRACE(std::string(Machine.Name) + (Removing ? ", removing" : ", installing") + ", write " + std::to_string(Fail) + " fails, " + Undo.What);
          FakeVariables Store;
          CapturedConsole Console;
          Machine.Seed(Store);
          if (Removing) {
            ASSERT_STATUS(Install(Store), EFI_SUCCESS);
          }
          FakeVariables::Store Before = Store.Variables;
          Store.Writes = 0;
          Store.FailWrites = {Fail};
          for (size_t Later : Undo.Also) Store.FailWrites.insert(Fail + Later);

          EFI_STATUS Status = Removing ? Remove(Store) : Install(Store);
          if (Store.Writes < Fail) {
            EXPECT_STATUS(Status, EFI_SUCCESS);
            EXPECT_GT(Fail, 2u);
            break;
          }
          ASSERT_STATUS(Status, EFI_DEVICE_ERROR);
          EXPECT_NE(Console.Text.find("failed: EFI_DEVICE_ERROR"), std::string::npos) << Console.Text;
          EXPECT_NE(Console.Text.find("undoing every change"), std::string::npos) << Console.Text;
          std::set<std::u16string> Changed;
          for (const auto &[Key, Value] : Before) {
            if (Store.Variables.count(Key) == 0 || Store.Variables.at(Key) != Value) Changed.insert(Key.first);
          }
          for (const auto &[Key, Value] : Store.Variables) {
            if (Before.count(Key) == 0) Changed.insert(Key.first);
          }
          if (Undo.Also.empty()) {
            EXPECT_EQ(Store.Variables, Before);
          }
          ASSERT_LE(gLeft.Count, kInstallerMaxChanges);
          std::set<std::u16string> Left(gLeft.Names, gLeft.Names + gLeft.Count);
          EXPECT_EQ(Left.size(), gLeft.Count) << "a variable named twice";
          EXPECT_TRUE(Left == Changed) << Left.size() << " named, " << Changed.size() << " changed";
          Named += gLeft.Count;

          PrintInstallerFailure(Status, gLeft);
          std::string Closing = Console.Text.substr(Console.Text.rfind("libcDLL installer: FAILED (EFI_DEVICE_ERROR); "));
          EXPECT_EQ(Closing.find("the driver options are as they were") != std::string::npos, Changed.empty()) << Closing;
          for (const std::u16string &Name : Changed) {
            EXPECT_NE(Closing.find(std::string(Name.begin(), Name.end())), std::string::npos) << Closing;
          }
        }
      }
    }
  }
  EXPECT_GT(Named, 0u) << "no case left a variable changed";
}

// The volume's device path as firmware may end it: with an end node longer than its 4-byte
// header, or with an end-of-instance node before a second instance. Our options name the file
// after the volume's first instance whatever the end, and a second run replaces them.
TEST(Installer, TakesTheVolumesPathUpToItsFirstEndNode) {
  const Bytes Nodes(kVolume.begin(), kVolume.end() - 4);
  auto Ended = [&](std::initializer_list<UINT8> End) {
    Bytes Path = Nodes;
    Path.insert(Path.end(), End);
    return Path;
  };
  const struct {
    const char *What;
    Bytes Volume;
  } Cases[] = {
      {"a 4-byte end node", kVolume},
      {"an 8-byte end node", Ended({0x7F, 0xFF, 0x08, 0x00, 0xAA, 0xBB, 0xCC, 0xDD})},
      {"a 6-byte end node", Ended({0x7F, 0xFF, 0x06, 0x00, 0x00, 0x00})},
      {"an end of instance before a second one", Ended({0x7F, 0x01, 0x04, 0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x05, 0x7F, 0xFF, 0x04, 0x00})},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.What);
    FakeVariables Store;
    CapturedConsole Console;
    for (int Run = 0; Run < 2; Run++) {
      ASSERT_STATUS(Install(Store, Case.Volume), EFI_SUCCESS) << "run " << Run + 1;
      EXPECT_EQ(GlobalVariables(Store), kMachines[0].Installed) << "run " << Run + 1;
    }
  }
}

// A DriverOrder longer than the installer reads back would stop every later run, Uninstall's
// too, from reading it: such an install is refused with nothing written, and whatever it did,
// a second install and a removal still work.
TEST(Installer, NeverWritesADriverOrderItCannotReadBack) {
  for (size_t Foreign : {kDriverOptionMaxCount - 2, kDriverOptionMaxCount - 1, kDriverOptionMaxCount}) {
    SCOPED_TRACE(std::to_string(Foreign) + " foreign entries in DriverOrder");
    FakeVariables Store;
    CapturedConsole Console;
    Bytes Entries;
    for (size_t Number = 0x1000; Number < 0x1000 + Foreign; Number++) {
      Entries.push_back(static_cast<UINT8>(Number));
      Entries.push_back(static_cast<UINT8>(Number >> 8));
    }
    Store.SetGlobal(u"DriverOrder", Entries);
    Store.SetGlobal(u"Driver1000", kVendor);
    const FakeVariables::Store Before = Store.Variables;
    const bool Fits = Foreign + kInstallerImageCount <= kDriverOptionMaxCount;
    for (int Run = 0; Run < 2; Run++) {
      EXPECT_STATUS(Install(Store), Fits ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES) << "run " << Run + 1;
      if (!Fits) {
        EXPECT_EQ(Store.Writes, 0u) << "run " << Run + 1;
        EXPECT_NE(Console.Text.find("DriverOrder would hold"), std::string::npos) << Console.Text;
      }
    }
    EXPECT_STATUS(Remove(Store), EFI_SUCCESS);
    EXPECT_TRUE(Store.Variables == Before) << "not as before the install";
  }
}

TEST(LoadOption, EveryTruncationIsRefused) {
  LOAD_OPTION Option;

  ASSERT_TRUE(ParseLoadOption(kProvider.data(), kProvider.size(), &Option));
  EXPECT_EQ(Option.Attributes, static_cast<UINT32>(LOAD_OPTION_ACTIVE));
  EXPECT_EQ(Option.DescriptionLength, std::u16string(u"libcDLL linkage provider (DllLink.efi)").size());
  for (size_t Size = 0; Size < kProvider.size(); Size++) {
    Bytes Cut(kProvider.begin(), kProvider.begin() + Size);
    EXPECT_FALSE(ParseLoadOption(Cut.data(), Cut.size(), &Option)) << Size << " bytes";
  }
}

TEST(LoadOption, FileNameIsTheLastPathComponent) {
  struct Case {
    std::u16string Path;
    bool Matches;
  } Cases[] = {
    {u"\\EFI\\libcDLL\\DllLink.efi", true},
    {u"\\dllLINK.EFI", true},
    {u"DllLink.efi", true},
    {u"\\EFI\\libcDLL\\XDllLink.efi", false},
    {u"\\EFI\\libcDLL\\DllLink.efi.bak", false},
    {u"\\EFI\\DllLink.efi\\libcDLL.efi", false},
  };
  for (const Case &Case : Cases) {
    Bytes Data = LoadOption(LOAD_OPTION_ACTIVE, u"x", kVolume, Case.Path);
    LOAD_OPTION Option;
    ASSERT_TRUE(ParseLoadOption(Data.data(), Data.size(), &Option));
    EXPECT_EQ(LoadOptionFileIs(Option, u"DllLink.efi"), Case.Matches) << std::string(Case.Path.begin(), Case.Path.end());
  }
}

}  // namespace
