// The import library's console: DllImportPrint (Companion::Print) through the fake firmware's
// ConOut, and a failed assert's message and trap.
#include <Companion.h>
#include <FakeFirmware.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <ucontext.h>
#include <unistd.h>

#include <string>

namespace {
// The fake firmware's ConOut keeps what it is given.
class CompanionConsoleTest : public testing::Test {
 protected:
  FakeFirmware &F = FakeFirmware::Get();

  void SetUp() override {
    F.Reset();
    Companion::gSystemTable = F.SystemTable();
  }
  void TearDown() override { Companion::gSystemTable = nullptr; }

  std::u16string Written() const { return F.ConOut.Text; }
};

TEST_F(CompanionConsoleTest, PrintFormatsAsSnprintfAndWidensEachByte) {
  char Expected[64];
  int Length = Companion::snprintf(Expected, sizeof Expected, "%s %05d %#x\n", "n", 42, 255u);
  EXPECT_EQ(Companion::Print("%s %05d %#x\n", "n", 42, 255u), Length);
  EXPECT_EQ(Written(), u"n 00042 0xff\r\n");
  F.ConOut.Text.clear();
  EXPECT_EQ(Companion::Print("\xE9\x7F\n\n"), 4);
  EXPECT_EQ(Written(), u"\u00E9\u007F\r\n\r\n");  // Latin-1 widened, each line feed as CR LF
}

TEST_F(CompanionConsoleTest, LongTextGoesOutInPiecesThatJoinUp) {
  std::string Text;
  for (int Index = 0; Index < 100; Index++) Text += "line " + std::to_string(Index) + "\n";
  EXPECT_EQ(Companion::Print("%s%-300s|", Text.c_str(), "end"), (int)Text.size() + 301);
  EXPECT_GT(F.ConOut.Calls, 3u);
  std::u16string Expected;
  for (char Byte : Text + "end" + std::string(297, ' ') + "|") {
    if (Byte == '\n') Expected += u'\r';
    Expected += (char16_t)Byte;
  }
  EXPECT_EQ(Written(), Expected);
}

TEST_F(CompanionConsoleTest, WithoutAConsoleNothingIsWritten) {
  F.SystemTable()->ConOut = nullptr;
  EXPECT_EQ(Companion::Print("text"), -1);
  Companion::gSystemTable = nullptr;
  EXPECT_EQ(Companion::Print("text"), -1);
  EXPECT_EQ(F.ConOut.Calls, 0u);
  // A refused conversion: the text before it is out, and the result -1.
  Companion::gSystemTable = F.SystemTable();
  F.SystemTable()->ConOut = &F.ConOut.Protocol;
  int Count = 0;
  EXPECT_EQ(Companion::Print("before %n", &Count), -1);
  EXPECT_EQ(Written(), u"before ");
}

// At the trap: what the console was given, as ASCII, then whether the file is in RCX, the line
// in RDX and the expression in R8.
const char kFile[] = "portable/codec.c";
const char kExpression[] = "Length <= Room";

void ReportTrap(int, siginfo_t *, void *Context) {
  const greg_t *Registers = static_cast<ucontext_t *>(Context)->uc_mcontext.gregs;
  bool Shown = (const char *)Registers[REG_RCX] == kFile && Registers[REG_RDX] == 417 && (const char *)Registers[REG_R8] == kExpression;
  for (char16_t Char : FakeFirmware::Get().ConOut.Text) fputc(Char < 0x80 ? (char)Char : '?', stderr);
  fprintf(stderr, Shown ? "trap: file, line and expression in RCX, RDX, R8\n" : "trap: registers differ\n");
  _exit(3);
}

TEST_F(CompanionConsoleTest, AFailedAssertPrintsItsPlaceThenTraps) {
  EXPECT_EXIT(
      {
        struct sigaction Action {};
        Action.sa_sigaction = ReportTrap;
        Action.sa_flags = SA_SIGINFO;
        sigaction(SIGILL, &Action, nullptr);
        Companion::AssertFailed(kFile, 417, kExpression);
      },
      testing::ExitedWithCode(3), "ASSERT portable/codec.c\\(417\\): Length <= Room\r?\n.*trap: file, line and expression in RCX, RDX, R8");
  // Without a console it traps all the same.
  Companion::gSystemTable = nullptr;
  EXPECT_EXIT(Companion::AssertFailed(kFile, 1, kExpression), testing::KilledBySignal(SIGILL), "");
}
}  // namespace
