// The block primitives the byte and string routines are written over (Blocks.h), as the
// processor's folder gives them: built once with x86-64's and once with AArch64's, so that both
// keep what the shared routines take from them. Marks and their first, last and dropped bytes
// against the bytes marked; ByteBits against each byte's top bit.
#include <Blocks.h>
#include <gtest/gtest.h>

#include <random>

namespace {
using namespace LibC;

// A block whose bytes at the offsets set in Chosen are 0xFF, the rest 0.
BLOCK MarkedBlock(unsigned Chosen) {
  UINT8 Bytes[kBlockBytes];
  for (UINTN Index = 0; Index < kBlockBytes; Index++) Bytes[Index] = ((Chosen >> Index) & 1) != 0 ? 0xFF : 0;
  return LoadBlock(Bytes);
}

TEST(BlockPrimitivesTest, MarksGiveTheFirstAndLastMarkedByte) {
  const unsigned Cases[] = {0x0001, 0x8000, 0x8001, 0x0100, 0x00F0, 0x7FFE, 0x1248, 0xFFFF};
  for (unsigned Chosen : Cases) {
    BLOCK_MASK Mask = Marks(MarkedBlock(Chosen));
    EXPECT_EQ(FirstMarked(Mask), (UINTN)__builtin_ctz(Chosen)) << std::hex << Chosen;
    EXPECT_EQ(LastMarked(Mask), (UINTN)(31 - __builtin_clz(Chosen))) << std::hex << Chosen;
    for (UINTN Dropped = 0; Dropped < kBlockBytes; Dropped++) {
      unsigned Left = (Chosen >> Dropped) << Dropped;
      BLOCK_MASK Rest = MarksFrom(Mask, Dropped);
      ASSERT_EQ(Rest == 0, Left == 0) << std::hex << Chosen << " from " << std::dec << Dropped;
      if (Left != 0) ASSERT_EQ(FirstMarked(Rest), (UINTN)__builtin_ctz(Left)) << std::hex << Chosen;
    }
  }
  EXPECT_EQ(Marks(MarkedBlock(0)), 0u);
  EXPECT_EQ(Marks(MarkedBlock(0xFFFF)), kFullMask);
}

TEST(BlockPrimitivesTest, MasksOfEqualAndNulBytes) {
  UINT8 Bytes[kBlockBytes] = {'a', 0, 'b', 'a', 0xFF, 0x80, 'a', 0, 1, 2, 3, 4, 5, 6, 7, 'a'};
  BLOCK Block = LoadBlock(Bytes);
  BLOCK_MASK Equal = EqualMask(Block, SplatByte('a'));
  EXPECT_EQ(FirstMarked(Equal), 0u);
  EXPECT_EQ(LastMarked(Equal), 15u);
  EXPECT_EQ(FirstMarked(MarksFrom(Equal, 1)), 3u);
  EXPECT_EQ(FirstMarked(ZeroMask(Block)), 1u);
  EXPECT_EQ(LastMarked(ZeroMask(Block)), 7u);
  EXPECT_EQ(EqualMask(Block, SplatByte(0x80)), Marks(MarkedBlock(1u << 5)));
}

TEST(BlockPrimitivesTest, ByteBitsAreTheTopBitOfEachByte) {
  std::mt19937 Random{3};
  for (int Round = 0; Round < 2000; Round++) {
    UINT8 Bytes[kBlockBytes];
    UINT32 Expected = 0;
    for (UINTN Index = 0; Index < kBlockBytes; Index++) {
      Bytes[Index] = (UINT8)Random();
      Expected |= (UINT32)(Bytes[Index] >> 7) << Index;
    }
    ASSERT_EQ(ByteBits(LoadBlock(Bytes)), Expected) << "round " << Round;
  }
}

TEST(BlockPrimitivesTest, LowerBytesAreUnsigned) {
  UINT8 Left[kBlockBytes] = {0, 1, 0x7F, 0x80, 0xFF, 0x10, 0xFE, 0x81, 0, 0, 0, 0, 0, 0, 0, 0xC0};
  UINT8 Right[kBlockBytes] = {1, 0, 0x80, 0x7F, 0x00, 0x10, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x3F};
  UINT8 Lower[kBlockBytes];
  StoreBlock(Lower, LowerBytes(LoadBlock(Left), LoadBlock(Right)));
  for (UINTN Index = 0; Index < kBlockBytes; Index++) EXPECT_EQ(Lower[Index], std::min(Left[Index], Right[Index])) << Index;
}
}  // namespace
