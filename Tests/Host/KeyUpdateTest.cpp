// The signed updates Enroll.efi and Revoke.efi read before writing them: hand-built
// EFI_VARIABLE_AUTHENTICATION_2 descriptors with signature lists after them, whole and broken in
// each length and type the reader relies on.
#include <Enroll.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<UINT8>;

// Stores the low Count bytes of Value lowest first, as UEFI lays out integers: 2026 (0x07EA) in
// two bytes becomes EA 07. It overwrites and never grows Data, so At + Count must lie within it,
// and Count may be at most 4, the width of Value.
void Put(Bytes &Data, size_t At, uint32_t Value, size_t Count) {
  for (size_t Index = 0; Index < Count; Index++) Data[At + Index] = static_cast<UINT8>(Value >> (8 * Index));
}

// The source must not lie inside Data itself, because the insertion may move the vector's storage.
void Append(Bytes &Data, const void *Bytes, size_t Count) {
  const UINT8 *From = static_cast<const UINT8 *>(Bytes);
  Data.insert(Data.end(), From, From + Count);
}

// A time stamp, a descriptor whose PKCS#7 part is SignatureBytes long, and no data yet.
Bytes Descriptor(size_t SignatureBytes = 40) {
  Bytes Data(16 + 24, 0);
  Put(Data, 0, 2026, 2);
  Data[2] = 12;
  Data[3] = 25;
  Data[4] = 9;
  Data[5] = 8;
  Data[6] = 36;
  // The length counts from offset 16 and leaves out the time stamp: 24 + 40 = 64 by default, so
  // the descriptor ends at 80.
  Put(Data, 16, static_cast<uint32_t>(24 + SignatureBytes), 4);
  Put(Data, 20, WIN_CERT_REVISION, 2);
  Put(Data, 22, WIN_CERT_TYPE_EFI_GUID, 2);
  std::memcpy(Data.data() + 24, &gEfiCertPkcs7Guid, 16);
  // The filler is no real PKCS#7 message, yet updates built with it are expected to parse: the
  // reader measures this part without decoding it.
  Data.resize(Data.size() + SignatureBytes, 0x30);
  return Data;
}

// A signature list of Count signatures of SignatureSize bytes each, after HeaderSize bytes.
void AppendList(Bytes &Data, const EFI_GUID &Type, uint32_t Count, uint32_t SignatureSize, uint32_t HeaderSize = 0) {
  // Taken before anything is appended, since the three size fields are placed relative to the
  // list's own start.
  size_t At = Data.size();
  Append(Data, &Type, 16);
  Data.resize(At + kSignatureListHeaderSize, 0);
  // The list size covers its fixed header, the optional header and the signatures: 28 + 8 + 2 * 20
  // = 76 for the list of kOtherType below.
  Put(Data, At + 16, static_cast<uint32_t>(kSignatureListHeaderSize + HeaderSize + Count * SignatureSize), 4);
  Put(Data, At + 20, HeaderSize, 4);
  Put(Data, At + 24, SignatureSize, 4);
  Data.resize(Data.size() + HeaderSize + Count * SignatureSize, 0xA5);
}

constexpr EFI_GUID kOtherType = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(KeyUpdateTest, ReadsTheTimeStampAndCountsEachKindOfSignature) {
  Bytes Data = Descriptor();
  const size_t DataOffset = Data.size();
  AppendList(Data, gEfiCertX509Guid, 1, 16 + 800);
  AppendList(Data, gEfiCertSha256Guid, 3, 16 + 32);
  // The 8 header bytes must be left out before dividing: 40 / 20 gives two signatures, while 48 is
  // no multiple of 20.
  AppendList(Data, kOtherType, 2, 16 + 4, 8);
  KEY_UPDATE Update{};

  ASSERT_EQ(ParseKeyUpdate(Data.data(), Data.size(), &Update), nullptr);
  EXPECT_EQ(Update.TimeStamp.Year, 2026);
  EXPECT_EQ(Update.TimeStamp.Month, 12);
  EXPECT_EQ(Update.TimeStamp.Day, 25);
  EXPECT_EQ(Update.TimeStamp.Second, 36);
  EXPECT_EQ(Update.DataOffset, DataOffset);
  EXPECT_EQ(Update.ListCount, 3u);
  EXPECT_EQ(Update.X509Count, 1u);
  EXPECT_EQ(Update.Sha256Count, 3u);
  // The kinds count signatures, not lists: this 2 comes from a single list.
  EXPECT_EQ(Update.OtherCount, 2u);
}

TEST(KeyUpdateTest, AnUpdateWithoutDataHoldsNoList) {
  Bytes Data = Descriptor();
  KEY_UPDATE Update{};

  ASSERT_EQ(ParseKeyUpdate(Data.data(), Data.size(), &Update), nullptr);
  EXPECT_EQ(Update.DataOffset, Data.size());
  EXPECT_EQ(Update.ListCount, 0u);
}

struct DamageCase {
  const char *Name;
  void (*Damage)(Bytes &Data);
  const char *Problem;  // the start of what the reader says
};

// Each damages an update of one X.509 list (descriptor at 0, the list at 80).
const DamageCase kDamageCases[] = {
    {"shorter than a descriptor", [](Bytes &Data) { Data.resize(39); }, "too short"},
    {"a signature list alone", [](Bytes &Data) { Data.erase(Data.begin(), Data.begin() + 80); }, "no time-based"},
    {"another revision", [](Bytes &Data) { Put(Data, 20, 0x0100, 2); }, "no time-based"},
    {"another certificate type", [](Bytes &Data) { Put(Data, 22, 0x0002, 2); }, "no time-based"},
    {"not PKCS#7", [](Bytes &Data) { Data[24] ^= 1; }, "no time-based"},
    {"descriptor past the end", [](Bytes &Data) { Put(Data, 16, static_cast<uint32_t>(Data.size()), 4); }, "the descriptor's"},
    {"descriptor without a signature", [](Bytes &Data) { Put(Data, 16, 24, 4); }, "the descriptor's"},
    {"cut inside the list header", [](Bytes &Data) { Data.resize(80 + 27); }, "the data ends inside"},
    {"list longer than the data", [](Bytes &Data) { Data.pop_back(); }, "a signature list's size"},
    {"list shorter than its header", [](Bytes &Data) { Put(Data, 80 + 16, 27, 4); }, "a signature list's size"},
    {"header past the list", [](Bytes &Data) { Put(Data, 80 + 20, 817, 4); }, "a signature list's size"},
    {"signatures not whole", [](Bytes &Data) { Put(Data, 80 + 24, 815, 4); }, "a signature list is not"},
    {"signature no longer than its owner", [](Bytes &Data) { Put(Data, 80 + 24, 16, 4); }, "a signature list is not"},
    {"no signature", [](Bytes &Data) {
       // Only the 28-byte list header stays, and the list size is set to match, so the size checks
       // pass and the absence of signatures is what gets reported.
       Data.resize(80 + 28);
       Put(Data, 80 + 16, 28, 4);
     }, "a signature list holds no"},
    {"SHA-256 of another size", [](Bytes &Data) {
       Data.resize(80);
       // Two signatures of 36 bytes fill the list exactly, so only the fixed SHA-256 length of 16
       // + 32 can refuse it.
       AppendList(Data, gEfiCertSha256Guid, 2, 16 + 20);
     }, "a SHA-256 list"},
    {"a second list cut short", [](Bytes &Data) { Data.resize(Data.size() + 10, 0); }, "the data ends inside"},
};

TEST(KeyUpdateTest, NamesWhatIsWrongWithABrokenUpdate) {
  for (const DamageCase &Case : kDamageCases) {
    Bytes Data = Descriptor();
    ASSERT_EQ(Data.size(), 80u);
    // The list takes 28 + 816 = 844 bytes and the update 924. The damage values sit just past
    // these limits: a header of 817 needs 845 bytes, and 815 does not divide 816. A signature size
    // of 16 does divide it, 51 times, so only the owner rule refuses that one.
    AppendList(Data, gEfiCertX509Guid, 1, 16 + 800);
    KEY_UPDATE Update{};

    Case.Damage(Data);
    const CHAR8 *Problem = ParseKeyUpdate(Data.data(), Data.size(), &Update);
    // Must stop here on null, because the next check builds a string from Problem.
    ASSERT_NE(Problem, nullptr) << Case.Name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(Problem).rfind(Case.Problem, 0), 0u) << Case.Name << ": " << Problem;
  }
}


// What each variable must hold, checked before Enroll.efi writes anything: PK exactly one
// certificate, KEK at least one (the key every later update of db and dbx is verified with), db a
// certificate or an image hash; and every update some list, since one without would delete the
// variable.
struct ListSpec {
  const EFI_GUID *Type;
  uint32_t Count;
  uint32_t SignatureSize;
};

struct ContentCase {
  const char *Variable;
  std::vector<ListSpec> Lists;
  const char *Problem;  // the start of what the check says; nullptr when fit
};

const KEY_VARIABLE &VariableNamed(const std::string &Label) {
  for (const KEY_VARIABLE &Variable : gEnrollVariables) {
    if (Label == Variable.Label) return Variable;
  }
  EXPECT_EQ(Label, gRevokeVariable.Label);
  return gRevokeVariable;
}

TEST(KeyUpdateTest, RefusesAnUpdateWithoutTheKeysItsVariableNeeds) {
  const ListSpec Certificate = {&gEfiCertX509Guid, 1, 16 + 800};
  const ListSpec TwoCertificates = {&gEfiCertX509Guid, 2, 16 + 800};
  const ListSpec Hash = {&gEfiCertSha256Guid, 1, 16 + 32};
  const ListSpec Other = {&kOtherType, 1, 16 + 256};
  const ContentCase Cases[] = {
      {"PK", {Certificate}, nullptr},
      {"PK", {TwoCertificates}, "PK must be exactly one X.509 certificate"},
      {"PK", {Certificate, Certificate}, "PK must be exactly one X.509 certificate"},
      {"PK", {Certificate, Hash}, "PK must be exactly one X.509 certificate"},
      {"PK", {Hash}, "PK must be exactly one X.509 certificate"},
      {"PK", {}, "it holds no signature list"},
      {"KEK", {Certificate}, nullptr},
      {"KEK", {TwoCertificates, Hash}, nullptr},
      {"KEK", {Hash}, "KEK must hold an X.509 certificate"},
      {"KEK", {Other, Hash}, "KEK must hold an X.509 certificate"},
      {"KEK", {}, "it holds no signature list"},
      {"db", {Certificate}, nullptr},
      {"db", {Hash}, nullptr},
      {"db", {Other}, "db must hold a certificate or an image hash"},
      {"db", {}, "it holds no signature list"},
      {"dbx", {Hash}, nullptr},
      {"dbx", {Certificate}, nullptr},
      {"dbx", {}, "it holds no signature list"},
  };
  for (const ContentCase &Case : Cases) {
    Bytes Data = Descriptor();
    std::string What = Case.Variable;
    for (const ListSpec &List : Case.Lists) {
      AppendList(Data, *List.Type, List.Count, List.SignatureSize);
      What += List.Type == &gEfiCertX509Guid ? " x509" : List.Type == &gEfiCertSha256Guid ? " sha256" : " other";
      What += "*" + std::to_string(List.Count);
    }
    KEY_UPDATE Update{};
    ASSERT_EQ(ParseKeyUpdate(Data.data(), Data.size(), &Update), nullptr) << What;

    const CHAR8 *Problem = CheckKeyContent(VariableNamed(Case.Variable), Update);
    if (Case.Problem == nullptr) {
      EXPECT_EQ(Problem, nullptr) << What << ": " << Problem;
    } else if (Problem == nullptr) {
      ADD_FAILURE() << What << ": accepted";
    } else {
      EXPECT_EQ(std::string(Problem).rfind(Case.Problem, 0), 0u) << What << ": " << Problem;
    }
  }
}

}  // namespace
