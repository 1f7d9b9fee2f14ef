// The companion's compiler helpers against the host compiler's own 128-bit operations and
// conversions (the host's libgcc or compiler-rt), on operands of every bit length.
#include <Companion.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {
using U128 = unsigned __int128;
using S128 = __int128;

constexpr int kOperands = 200000;

// A value of a random length from 0 to 128 bits, so that every path (64-bit operands, a 64-bit
// divisor, the long division) is taken often.
U128 Operand(std::mt19937_64 &Random) {
  U128 Value = ((U128)Random() << 64) | Random();
  unsigned Length = Random() % 129;
  return Length == 0 ? 0 : Value >> (128 - Length);
}

std::string Hex(U128 Value) {
  char Text[40];
  snprintf(Text, sizeof Text, "%016llx%016llx", (unsigned long long)(Value >> 64), (unsigned long long)Value);
  return Text;
}

TEST(CompilerHelpersTest, DivisionMatchesTheCompilers) {
  std::mt19937_64 Random(128);
  for (int Index = 0; Index < kOperands; Index++) {
    U128 A = Operand(Random), B = Operand(Random);
    if (B == 0) continue;
    ASSERT_EQ(Hex(Companion::UnsignedDivide128(A, B)), Hex(A / B)) << Hex(A) << " / " << Hex(B);
    ASSERT_EQ(Hex(Companion::UnsignedModulo128(A, B)), Hex(A % B)) << Hex(A) << " % " << Hex(B);
    S128 SA = (Random() & 1) ? (S128)(0 - A) : (S128)A, SB = (Random() & 1) ? (S128)(0 - B) : (S128)B;
    if (SB == -1 && SA == (S128)((U128)1 << 127)) continue;   // the one quotient that overflows
    ASSERT_EQ(Hex(Companion::SignedDivide128(SA, SB)), Hex(SA / SB)) << Hex(SA) << " / " << Hex(SB);
    ASSERT_EQ(Hex(Companion::SignedModulo128(SA, SB)), Hex(SA % SB)) << Hex(SA) << " % " << Hex(SB);
  }
}

TEST(CompilerHelpersTest, OverflowCheckedProductMatchesTheCompilers) {
  std::mt19937_64 Random(129);
  const S128 Edges[] = {0, 1, -1, (S128)((U128)1 << 127), (S128)(~(U128)0 >> 1), (S128)1 << 64, -((S128)1 << 63)};
  for (int Index = 0; Index < kOperands; Index++) {
    S128 A = (S128)Operand(Random), B = (S128)Operand(Random);
    if (Index < 49) A = Edges[Index % 7], B = Edges[Index / 7];
    if (Random() & 1) A = (S128)(0 - (U128)A);
    S128 Expected;
    bool Over = __builtin_mul_overflow(A, B, &Expected);
    INT32 OurOver = -1;
    S128 Ours = Companion::SignedMultiplyOverflow128(A, B, &OurOver);
    ASSERT_EQ(OurOver, Over ? 1 : 0) << Hex(A) << " * " << Hex(B);
    if (!Over) ASSERT_EQ(Hex(Ours), Hex(Expected)) << Hex(A) << " * " << Hex(B);
  }
}

TEST(CompilerHelpersTest, ConversionsMatchTheCompilers) {
  std::mt19937_64 Random(130);
  for (int Index = 0; Index < kOperands; Index++) {
    U128 A = Operand(Random);
    S128 S = (Random() & 1) ? -(S128)(A >> 1) : (S128)(A >> 1);
    ASSERT_EQ(Companion::UnsignedToDouble128(A), (double)A) << Hex(A);
    ASSERT_EQ(Companion::SignedToDouble128(S), (double)S) << Hex(S);
    ASSERT_EQ(Companion::UnsignedToFloat128(A), (float)A) << Hex(A);
    ASSERT_EQ(Companion::SignedToFloat128(S), (float)S) << Hex(S);
    // Back: doubles of every size within range, and their truncations.
    double D = std::ldexp((double)(Random() >> 11), (int)(Random() % 140) - 60);
    if (D < 0x1p128) ASSERT_EQ(Hex(Companion::DoubleToUnsigned128(D)), Hex((U128)D)) << D;
    double SD = (Random() & 1) ? -D : D;
    if (std::fabs(SD) < 0x1p127) ASSERT_EQ(Hex(Companion::DoubleToSigned128(SD)), Hex((S128)SD)) << SD;
    float F = (float)D;
    if (F < 0x1p127f) {
      ASSERT_EQ(Hex(Companion::FloatToUnsigned128(F)), Hex((U128)F)) << F;
      ASSERT_EQ(Hex(Companion::FloatToSigned128(-F)), Hex((S128)-F)) << F;
    }
  }
}

TEST(CompilerHelpersTest, PopulationCountsAndIntegerPowersMatchTheCompilers) {
  std::mt19937_64 Random(131);
  for (int Index = 0; Index < kOperands; Index++) {
    U128 A = Operand(Random);
    ASSERT_EQ(Companion::PopCount32((UINT32)A), __builtin_popcount((unsigned)A));
    ASSERT_EQ(Companion::PopCount64((UINT64)A), __builtin_popcountll((unsigned long long)A));
    ASSERT_EQ(Companion::PopCount128(A), __builtin_popcountll((unsigned long long)A) + __builtin_popcountll((unsigned long long)(A >> 64)));
    double Base = std::uniform_real_distribution<double>(-3, 3)(Random);
    int Exponent = (int)(Random() % 401) - 200;
    double Expected = __builtin_powi(Base, Exponent);
    EXPECT_EQ(Companion::PowerInteger(Base, Exponent), Expected) << Base << " ^ " << Exponent;
    EXPECT_EQ(Companion::PowerIntegerFloat((float)Base, Exponent), __builtin_powif((float)Base, Exponent)) << Base << " ^ " << Exponent;
  }
}
}  // namespace
