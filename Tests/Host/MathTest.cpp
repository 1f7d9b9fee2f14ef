// The companion's math.h against the host C library's: each routine over generated inputs
// (random bit patterns, so every exponent, subnormals and the huge arguments of the
// trigonometric reductions, and uniform draws over the range where the routine's result is
// neither overflowed nor trivial), within one unit in the last place of the host's result.
// The exact routines (the representation's, fmod, remainder, sqrt) must match it bit for bit.
#include <Companion.h>

#include <math.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Generated.h"

namespace {
constexpr uint64_t kInputs = Generated(int64_t{1} << 20);

// Doubles in order as integers: the distance between two is their gap in units in the last place.
int64_t Ordered(double Value) {
  int64_t Bits = std::bit_cast<int64_t>(Value);
  return Bits < 0 ? INT64_MIN - Bits : Bits;
}
int64_t Ordered(float Value) {
  int32_t Bits = std::bit_cast<int32_t>(Value);
  return Bits < 0 ? INT32_MIN - Bits : Bits;
}

template <typename REAL>
uint64_t UlpDistance(REAL A, REAL B) {
  if (std::isnan(A) || std::isnan(B)) return (std::isnan(A) && std::isnan(B)) ? 0 : UINT64_MAX;
  int64_t Gap = Ordered(A) - Ordered(B);
  return Gap < 0 ? (uint64_t)-Gap : (uint64_t)Gap;
}

// Where ours and the host's differ by more than the tolerance, the host's long double routine
// (64 bits of precision) is the referee: ours must be within the tolerance of its result, and
// the host's double routine more than half a unit from it (glibc's log10, cbrt and tanh are off
// by up to 3 units in places).
template <typename REAL>
bool HostIsFarther(REAL Ours, REAL Host, REAL Referee, uint64_t Tolerance) {
  return UlpDistance(Ours, Referee) <= Tolerance && UlpDistance(Host, Referee) >= 1;
}

// Where a routine's inputs come from: random bit patterns of the type, or uniform in [Low, High].
struct Range {
  double Low, High;
  bool Bits;
};
constexpr Range kAnyBits = {0, 0, true};

template <typename REAL>
REAL Draw(std::mt19937_64 &Random, const Range &From) {
  if (From.Bits) {
    if constexpr (sizeof(REAL) == 8) return std::bit_cast<double>(Random());
    else return std::bit_cast<float>((uint32_t)Random());
  }
  return (REAL)std::uniform_real_distribution<double>(From.Low, From.High)(Random);
}

template <typename REAL>
struct Case1 {
  const char *Name;
  std::function<REAL(REAL)> Ours;
  std::function<REAL(REAL)> Host;
  std::function<long double(long double)> Referee;
  uint64_t Tolerance;
  std::vector<Range> Ranges;
};

template <typename REAL>
struct Case2 {
  const char *Name;
  std::function<REAL(REAL, REAL)> Ours;
  std::function<REAL(REAL, REAL)> Host;
  std::function<long double(long double, long double)> Referee;
  uint64_t Tolerance;
  std::vector<std::pair<Range, Range>> Ranges;
};

// The companion's routines are EFIAPI: plain pointers to them through a lambda of the host's
// convention.
#define OURS1(REAL, Name) [](REAL X) { return Companion::Name(X); }
#define OURS2(REAL, Name) [](REAL X, REAL Y) { return Companion::Name(X, Y); }
#define HOST1(REAL, Name) [](REAL X) -> REAL { return ::Name(X); }
#define HOST2(REAL, Name) [](REAL X, REAL Y) -> REAL { return ::Name(X, Y); }

template <typename REAL>
std::string Show(REAL Value) {
  char Text[64];
  snprintf(Text, sizeof Text, "%a (%.17g)", (double)Value, (double)Value);
  return Text;
}

template <typename REAL>
void Check1(const Case1<REAL> &Case) {
  std::mt19937_64 Random(std::hash<std::string>{}(Case.Name));
  uint64_t Worst = 0, Failures = 0, HostErrors = 0;
  for (const Range &From : Case.Ranges) {
    for (uint64_t Index = 0; Index < kInputs / Case.Ranges.size(); Index++) {
      REAL X = Draw<REAL>(Random, From);
      REAL Ours = Case.Ours(X), Host = Case.Host(X);
      uint64_t Distance = UlpDistance(Ours, Host);
      if (Distance > Case.Tolerance && HostIsFarther(Ours, Host, (REAL)Case.Referee(X), Case.Tolerance)) {
        HostErrors++;
      } else if (Distance > Case.Tolerance && ++Failures <= 5) {
        ADD_FAILURE() << Case.Name << " (" << Show(X) << ") = " << Show(Ours) << ", host " << Show(Host);
      }
      if (Distance > Worst) Worst = Distance;
    }
  }
  EXPECT_EQ(Failures, 0u) << Case.Name << ": worst " << Worst << " ulp";
  if (HostErrors > 0) std::printf("%s: %llu inputs where the host is off and ours is not\n", Case.Name, (unsigned long long)HostErrors);
}

template <typename REAL>
void Check2(const Case2<REAL> &Case) {
  std::mt19937_64 Random(std::hash<std::string>{}(Case.Name));
  uint64_t Worst = 0, Failures = 0, HostErrors = 0;
  for (const auto &[FromX, FromY] : Case.Ranges) {
    for (uint64_t Index = 0; Index < kInputs / Case.Ranges.size(); Index++) {
      REAL X = Draw<REAL>(Random, FromX), Y = Draw<REAL>(Random, FromY);
      REAL Ours = Case.Ours(X, Y), Host = Case.Host(X, Y);
      uint64_t Distance = UlpDistance(Ours, Host);
      if (Distance > Case.Tolerance && HostIsFarther(Ours, Host, (REAL)Case.Referee(X, Y), Case.Tolerance)) {
        HostErrors++;
      } else if (Distance > Case.Tolerance && ++Failures <= 5) {
        ADD_FAILURE() << Case.Name << " (" << Show(X) << ", " << Show(Y) << ") = " << Show(Ours) << ", host " << Show(Host);
      }
      if (Distance > Worst) Worst = Distance;
    }
  }
  EXPECT_EQ(Failures, 0u) << Case.Name << ": worst " << Worst << " ulp";
  if (HostErrors > 0) std::printf("%s: %llu inputs where the host is off and ours is not\n", Case.Name, (unsigned long long)HostErrors);
}

// The ranges of each routine, for double and float alike.
const std::vector<Range> kExpRanges = {kAnyBits, {-746, 710, false}, {-1, 1, false}};
const std::vector<Range> kExp2Ranges = {kAnyBits, {-1076, 1024, false}, {-1, 1, false}};
const std::vector<Range> kLogRanges = {kAnyBits, {0, 4, false}, {0.5, 2, false}, {0, 1e300, false}};
const std::vector<Range> kLog1pRanges = {kAnyBits, {-1, 1, false}, {-1e-5, 1e-5, false}, {0, 1e300, false}};
const std::vector<Range> kTrigRanges = {kAnyBits, {-10, 10, false}, {-1e6, 1e6, false}, {-1e22, 1e22, false}};
const std::vector<Range> kUnitRanges = {kAnyBits, {-1, 1, false}, {0.99, 1, false}, {-1e-3, 1e-3, false}};
const std::vector<Range> kAtanRanges = {kAnyBits, {-3, 3, false}, {-100, 100, false}};
const std::vector<Range> kHyperbolicRanges = {kAnyBits, {-1, 1, false}, {-50, 50, false}, {-712, 712, false}};
const std::vector<Range> kRoundingRanges = {kAnyBits, {-10, 10, false}, {-1e16, 1e16, false}};
const std::vector<std::pair<Range, Range>> kPairRanges = {{kAnyBits, kAnyBits}, {{-100, 100, false}, {-100, 100, false}}};
const std::vector<std::pair<Range, Range>> kDivisionRanges = {
    {kAnyBits, kAnyBits}, {{-100, 100, false}, {-10, 10, false}}, {{-1e300, 1e300, false}, {-1e-300, 1e-300, false}}};
const std::vector<std::pair<Range, Range>> kPowRanges = {
    {kAnyBits, kAnyBits},           {{0, 10, false}, {-100, 100, false}}, {{0.9, 1.1, false}, {-5000, 5000, false}},
    {{-10, 10, false}, {-30, 30, false}}, {{0, 1e300, false}, {-2, 2, false}}};
const std::vector<std::pair<Range, Range>> kAtan2Ranges = {{kAnyBits, kAnyBits}, {{-10, 10, false}, {-10, 10, false}}};

const std::vector<Range> kAll = {kAnyBits};
const std::vector<Range> kSqrtRanges = {kAnyBits, {0, 4, false}};
const std::vector<Range> kCbrtRanges = {kAnyBits, {-8, 8, false}};

// Name, tolerance in units in the last place, ranges; for the double routines (S empty) and the
// float forms (S f).
#define ONE_ARGUMENT(ROW, S)                                                                 \
  ROW(fabs, S, 0, kAll) ROW(floor, S, 0, kRoundingRanges) ROW(ceil, S, 0, kRoundingRanges)    \
  ROW(trunc, S, 0, kRoundingRanges) ROW(round, S, 0, kRoundingRanges)                       \
  ROW(sqrt, S, 0, kSqrtRanges) ROW(cbrt, S, 1, kCbrtRanges) ROW(exp, S, 1, kExpRanges)       \
  ROW(exp2, S, 1, kExp2Ranges) ROW(expm1, S, 1, kExpRanges) ROW(log, S, 1, kLogRanges)        \
  ROW(log2, S, 1, kLogRanges) ROW(log10, S, 1, kLogRanges) ROW(log1p, S, 1, kLog1pRanges)     \
  ROW(sin, S, 1, kTrigRanges) ROW(cos, S, 1, kTrigRanges) ROW(tan, S, 1, kTrigRanges)         \
  ROW(asin, S, 1, kUnitRanges) ROW(acos, S, 1, kUnitRanges) ROW(atan, S, 1, kAtanRanges)      \
  ROW(sinh, S, 1, kHyperbolicRanges) ROW(cosh, S, 1, kHyperbolicRanges)                       \
  ROW(tanh, S, 1, kHyperbolicRanges)
#define TWO_ARGUMENTS(ROW, S)                                                                \
  ROW(fmod, S, 0, kDivisionRanges) ROW(remainder, S, 0, kDivisionRanges)                      \
  ROW(hypot, S, 1, kPairRanges) ROW(pow, S, 1, kPowRanges) ROW(atan2, S, 1, kAtan2Ranges)     \
  ROW(fmin, S, 0, kPairRanges) ROW(fmax, S, 0, kPairRanges) ROW(copysign, S, 0, kPairRanges)

#define ROW1(REAL, Name, S, Tolerance, Ranges) \
  {#Name #S, OURS1(REAL, Name##S), HOST1(REAL, Name##S), HOST1(long double, Name##l), Tolerance, Ranges},
#define ROW2(REAL, Name, S, Tolerance, Ranges) \
  {#Name #S, OURS2(REAL, Name##S), HOST2(REAL, Name##S), HOST2(long double, Name##l), Tolerance, Ranges},
#define DOUBLE1(...) ROW1(double, __VA_ARGS__)
#define FLOAT1(...) ROW1(float, __VA_ARGS__)
#define DOUBLE2(...) ROW2(double, __VA_ARGS__)
#define FLOAT2(...) ROW2(float, __VA_ARGS__)

const std::vector<Case1<double>> kDouble1 = {ONE_ARGUMENT(DOUBLE1, )};
const std::vector<Case1<float>> kFloat1 = {ONE_ARGUMENT(FLOAT1, f)};
const std::vector<Case2<double>> kDouble2 = {TWO_ARGUMENTS(DOUBLE2, )};
const std::vector<Case2<float>> kFloat2 = {TWO_ARGUMENTS(FLOAT2, f)};

template <typename CASES>
std::vector<size_t> Indices(const CASES &Cases) {
  std::vector<size_t> Result(Cases.size());
  for (size_t Index = 0; Index < Result.size(); Index++) Result[Index] = Index;
  return Result;
}

#define MATH_SUITE(Suite, Cases, Check)                                                                  \
  class Suite : public testing::TestWithParam<size_t> {};                                                \
  TEST_P(Suite, WithinToleranceOfTheHost) { Check(Cases[GetParam()]); }                                   \
  INSTANTIATE_TEST_SUITE_P(Math, Suite, testing::ValuesIn(Indices(Cases)),                               \
                           [](const testing::TestParamInfo<size_t> &Info) { return std::string(Cases[Info.param].Name); });

MATH_SUITE(DoubleMathTest, kDouble1, Check1)
MATH_SUITE(FloatMathTest, kFloat1, Check1)
MATH_SUITE(DoubleMath2Test, kDouble2, Check2)
MATH_SUITE(FloatMath2Test, kFloat2, Check2)
}  // namespace

namespace {
// The routines with more than a result (frexp, modf) or an integer argument or result, bit for
// bit against the host's over random bit patterns (and exponents over the whole range and
// beyond, for ldexp and scalbn).
template <typename REAL>
void CheckRepresentationRoutines() {
  std::mt19937_64 Random(sizeof(REAL));
  for (uint64_t Index = 0; Index < kInputs; Index++) {
    REAL X = Draw<REAL>(Random, kAnyBits);
    if (Index % 4 == 1) X = Draw<REAL>(Random, {-3e9, 3e9, false});
    int Exponent = (int)(Random() % 4401) - 2200, OurExponent = -99999, HostExponent = -99999;
    REAL OurWhole = 0, HostWhole = 0, Ours, Host;
    if constexpr (sizeof(REAL) == 8) {
      Ours = Companion::frexp(X, &OurExponent), Host = ::frexp(X, &HostExponent);
      ASSERT_EQ(UlpDistance(Ours, Host), 0u) << "frexp " << Show(X);
      if (!std::isnan(X) && !std::isinf(X)) ASSERT_EQ(OurExponent, HostExponent) << "frexp " << Show(X);
      ASSERT_EQ(UlpDistance(Companion::modf(X, &OurWhole), ::modf(X, &HostWhole)), 0u) << "modf " << Show(X);
      ASSERT_EQ(UlpDistance(OurWhole, HostWhole), 0u) << "modf " << Show(X);
      ASSERT_EQ(UlpDistance(Companion::ldexp(X, Exponent), ::ldexp(X, Exponent)), 0u) << "ldexp " << Show(X) << " " << Exponent;
      ASSERT_EQ(UlpDistance(Companion::scalbn(X, Exponent), ::scalbn(X, Exponent)), 0u) << "scalbn " << Show(X) << " " << Exponent;
      if (std::fabs(X) < 2147483647.0) ASSERT_EQ(Companion::lround(X), ::lround(X)) << "lround " << Show(X);
    } else {
      Ours = Companion::frexpf(X, &OurExponent), Host = ::frexpf(X, &HostExponent);
      ASSERT_EQ(UlpDistance(Ours, Host), 0u) << "frexpf " << Show(X);
      if (!std::isnan(X) && !std::isinf(X)) ASSERT_EQ(OurExponent, HostExponent) << "frexpf " << Show(X);
      ASSERT_EQ(UlpDistance(Companion::modff(X, &OurWhole), ::modff(X, &HostWhole)), 0u) << "modff " << Show(X);
      ASSERT_EQ(UlpDistance(OurWhole, HostWhole), 0u) << "modff " << Show(X);
      ASSERT_EQ(UlpDistance(Companion::ldexpf(X, Exponent), ::ldexpf(X, Exponent)), 0u) << "ldexpf " << Show(X) << " " << Exponent;
      ASSERT_EQ(UlpDistance(Companion::scalbnf(X, Exponent), ::scalbnf(X, Exponent)), 0u) << "scalbnf " << Show(X) << " " << Exponent;
      if (std::fabs(X) < 2147483520.0f) ASSERT_EQ(Companion::lroundf(X), ::lroundf(X)) << "lroundf " << Show(X);
    }
  }
}

TEST(MathRepresentationTest, FrexpModfLdexpScalbnAndLroundMatchTheHostBitForBit) { CheckRepresentationRoutines<double>(); }
TEST(MathRepresentationTest, TheirFloatFormsMatchTheHostBitForBit) { CheckRepresentationRoutines<float>(); }

TEST(MathRepresentationTest, OutOfRangeLroundAndNan) {
  for (double X : {2147483647.5, -2147483648.5, 1e300, -(double)INFINITY, (double)NAN}) EXPECT_EQ(Companion::lround(X), INT32_MIN) << X;
  EXPECT_EQ(Companion::lround(2147483647.4), 2147483647);
  EXPECT_EQ(Companion::lround(-2147483648.4), INT32_MIN);
  EXPECT_TRUE(std::isnan(Companion::nan("")) && std::isnan(Companion::nan("123")) && std::isnan(Companion::nanf("")));
}
}  // namespace
