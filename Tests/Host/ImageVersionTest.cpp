// The PE image version reader our applications use on loaded images: hand-built headers, whole
// and broken in each field it relies on.
#include <ImageVersion.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<UINT8>;

constexpr size_t kPe = 0x80;  // e_lfanew of the built headers

void Put(Bytes &Image, size_t At, uint32_t Value, size_t Count) {
  for (size_t Index = 0; Index < Count; Index++) Image[At + Index] = static_cast<UINT8>(Value >> (8 * Index));
}

// MZ, e_lfanew, "PE\0\0", a COFF header and a PE32+ optional header with image version 3.7.
Bytes Headers() {
  Bytes Image(0x200, 0);
  Image[0] = 'M';
  Image[1] = 'Z';
  Put(Image, 0x3C, kPe, 4);
  Put(Image, kPe, 0x00004550, 4);
  Put(Image, kPe + 24, 0x20B, 2);
  Put(Image, kPe + 24 + 44, 3, 2);
  Put(Image, kPe + 24 + 46, 7, 2);
  return Image;
}

struct DamageCase {
  const char *Name;
  void (*Damage)(Bytes &Image);
};

const DamageCase kDamageCases[] = {
    {"no MZ", [](Bytes &Image) { Image[1] = 'X'; }},
    {"e_lfanew past the end", [](Bytes &Image) { Put(Image, 0x3C, 0x1000, 4); }},
    {"e_lfanew too close to the end", [](Bytes &Image) { Put(Image, 0x3C, 0x200 - 24 - 47, 4); }},
    {"no PE signature", [](Bytes &Image) { Image[kPe + 1] = 'F'; }},
    {"PE32, not PE32+", [](Bytes &Image) { Put(Image, kPe + 24, 0x10B, 2); }},
    {"cut inside the version fields", [](Bytes &Image) { Image.resize(kPe + 24 + 47); }},
    {"cut inside the MZ header", [](Bytes &Image) { Image.resize(0x3E); }},
};

TEST(ImageVersionTest, ReadsMajorAndMinorFromTheOptionalHeader) {
  Bytes Image = Headers();
  IMAGE_VERSION Version = {0, 0};

  ASSERT_TRUE(PeImageVersion(Image.data(), Image.size(), &Version));
  EXPECT_EQ(Version.Major, 3);
  EXPECT_EQ(Version.Minor, 7);

  // Exactly as long as the fields it reads.
  Image.resize(kPe + 24 + 48);
  Version = {0, 0};
  ASSERT_TRUE(PeImageVersion(Image.data(), Image.size(), &Version));
  EXPECT_EQ(Version.Minor, 7);
}

TEST(ImageVersionTest, RefusesBrokenHeadersAndLeavesTheResultAlone) {
  for (const DamageCase &Case : kDamageCases) {
    Bytes Image = Headers();
    IMAGE_VERSION Version = {0xAAAA, 0xBBBB};

    Case.Damage(Image);
    EXPECT_FALSE(PeImageVersion(Image.data(), Image.size(), &Version)) << Case.Name;
    EXPECT_EQ(Version.Major, 0xAAAA) << Case.Name;
    EXPECT_EQ(Version.Minor, 0xBBBB) << Case.Name;
  }
  IMAGE_VERSION Version;
  EXPECT_FALSE(PeImageVersion(nullptr, 0x200, &Version));
}

}  // namespace
