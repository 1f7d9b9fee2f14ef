// inet_pton through the table: accepted texts with their bytes (written as the canonical text
// the host's inet_pton reads), rejected texts, and families it does not serve. Whatever is
// rejected leaves the buffer and errno as they were.
#include <arpa/inet.h>

#include <string>

#include "DriverFixture.h"
#include <Buffers.h>

namespace {
constexpr UINT8 kUntouched = 0xA5;
constexpr INT32 kErrnoBefore = 1234;
constexpr INT32 V4 = LibC::kAF_INET, V6 = LibC::kAF_INET6;

class InetTest : public DriverTest {
 protected:
  decltype(&LibC::inet_pton) InetPton = nullptr;
  INT32 *Errno = nullptr;

  void SetUp() override {
    DriverTest::SetUp();
    InetPton = EXPORTED(inet_pton, inet_pton);
    Errno = EXPORTED(__errno_location, ErrnoLocation)();
  }

  // Parses Text (an exact-size string) into a buffer larger than the address, and checks that
  // nothing past the address was written and that errno kept its value.
  INT32 Parse(INT32 Family, const std::string &Text, std::vector<UINT8> *Bytes) {
    std::vector<char> String = CString(Text);
    Bytes->assign(20, kUntouched);
    *Errno = kErrnoBefore;
    INT32 Result = InetPton(Family, String.data(), Bytes->data());
    EXPECT_EQ(*Errno, kErrnoBefore) << Text;
    for (size_t Index = Family == V4 ? 4 : 16; Index < Bytes->size(); Index++) {
      EXPECT_EQ((*Bytes)[Index], kUntouched) << Text << ": byte " << Index << " past the address";
    }
    return Result;
  }
};

TEST_F(InetTest, AcceptedTextsGiveTheirBytes) {
  struct Accepted {
    INT32 Family;
    const char *Text;
    const char *Canonical;  // the same address as the host's inet_pton reads it
  };
  const Accepted Cases[] = {
      {V4, "1.2.3.4", "1.2.3.4"},
      {V4, "255.255.255.255", "255.255.255.255"},
      {V4, "0.0.0.0", "0.0.0.0"},
      {V4, "01.2.3.4", "1.2.3.4"},  // leading zeros are decimal
      {V4, "010.0020.003.0000000004", "10.20.3.4"},
      {V6, "::", "::"},
      {V6, "::1", "::1"},
      {V6, "1::", "1::"},
      {V6, "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {V6, "fe80::1:2", "fe80::1:2"},
      {V6, "FE80::A:b", "fe80::a:b"},
      {V6, "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
      {V6, "::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
      {V6, "abcd:ef01:2345:6789:ABCD:EF01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
      {V6, "::ffff:1.2.3.4", "::ffff:1.2.3.4"},
      {V6, "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:1.2.3.4"},
      {V6, "::01.2.3.4", "::1.2.3.4"},
      {V6, "0000000001::", "1::"},  // any number of digits while the value fits
      {V6, "00000::", "::"},
      {V6, "1:2:3:4:5:6:7:8:", "1:2:3:4:5:6:7:8"},  // one ':' after the last group
      {V6, "1::2:", "1::2"},
      {V6, "::1:", "::1"},
      {V6, "1:2:3:4:5:6:7:8::", "1:2:3:4:5:6:7:8"},  // '::' after eight groups
  };
  for (const Accepted &C : Cases) {
    std::vector<UINT8> Bytes;
    UINT8 Expected[16];
    const bool IsV4 = C.Family == V4;
    ASSERT_EQ(inet_pton(IsV4 ? AF_INET : AF_INET6, C.Canonical, Expected), 1) << C.Canonical;
    ASSERT_EQ(Parse(C.Family, C.Text, &Bytes), 1) << C.Text;
    EXPECT_EQ(std::memcmp(Bytes.data(), Expected, IsV4 ? 4 : 16), 0) << C.Text;
  }
}

TEST_F(InetTest, RejectedTextsLeaveTheBufferAlone) {
  struct Rejected {
    INT32 Family;
    const char *Text;
  };
  const Rejected Cases[] = {
      {V4, "256.1.1.1"},
      {V4, "1234.1.1.1"},
      {V4, "1.2.3"},
      {V4, "1.2.3.4.5"},
      {V4, "1..2.3"},
      {V4, ".1.2.3"},
      {V4, "1.2.3.4."},
      {V4, "1.2.3.4 "},
      {V4, " 1.2.3.4"},
      {V4, "1.2.3.a"},
      {V4, "1.2.3.-4"},
      {V4, ""},
      {V4, "::1"},
      {V6, ":1::"},
      {V6, ":::"},
      {V6, "1::2::3"},
      {V6, "1:2:3:4:5:6:7"},
      {V6, "1:2:3:4:5:6:7:8:9"},
      {V6, "1.2.3.4"},
      {V6, "::1.2.3"},
      {V6, "::1.2.3.4.5"},
      {V6, "::1.2.3.4:5"},
      {V6, "1:2:3:4:5:6:7:1.2.3.4"},  // the dotted quad no longer fits
      {V6, "12345::"},                 // above 0xFFFF
      {V6, "1:"},
      {V6, ":"},
      {V6, ""},
      {V6, "1:2:3:4:5:6:7:8::1"},
      {V6, "g::"},
      {V6, ":: "},
      // A '::' with no room left for its gap.
      {V6, "1:2:3:4::5:6:7:8"},
      {V6, "1::2:3:4:5:6:7:8"},
      {V6, "::1:2:3:4:5:6:7:8"},
  };
  for (const Rejected &C : Cases) {
    std::vector<UINT8> Bytes;
    EXPECT_EQ(Parse(C.Family, C.Text, &Bytes), 0) << C.Text;
    for (UINT8 Byte : Bytes) ASSERT_EQ(Byte, kUntouched) << C.Text << " wrote the buffer";
  }
}

// The text and the buffer are not even read: both point at memory that faults on any access.
TEST_F(InetTest, OtherFamiliesFailWithEafnosupport) {
  for (INT32 Family : {10, 23, 28, 0, -1}) {
    *Errno = 0;
    EXPECT_EQ(InetPton(Family, reinterpret_cast<const char *>(NoAccessPage()), NoAccessPage()), -1) << Family;
    EXPECT_EQ(*Errno, 47) << Family;
  }
  std::vector<UINT8> Bytes(16, kUntouched);
  EXPECT_EQ(InetPton(10, "::1", Bytes.data()), -1);
  for (UINT8 Byte : Bytes) EXPECT_EQ(Byte, kUntouched);
}
}  // namespace
