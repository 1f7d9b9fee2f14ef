// The import library's console: DllImportPrint (Companion::Print) through a fake ConOut that
// keeps what it is given, and a failed assert's message and trap.
#include <Companion.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <ucontext.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {
// A ConOut that records each OutputString call's text, and in a death test's child echoes it to
// stderr as ASCII, where the test's expectation sees it.
struct FakeConsole {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Protocol;
  std::vector<std::u16string> Calls;
};

FakeConsole *gConsole;
bool gEcho;

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, const CHAR16 *Text) {
  EXPECT_EQ(This, &gConsole->Protocol);
  gConsole->Calls.emplace_back(Text);
  for (; gEcho && *Text != u'\0'; Text++) fputc(*Text < 0x80 ? (char)*Text : '?', stderr);
  return EFI_SUCCESS;
}

class CompanionConsoleTest : public testing::Test {
 protected:
  FakeConsole Console{{nullptr, OutputString}, {}};
  EFI_SYSTEM_TABLE System{};

  void SetUp() override {
    gConsole = &Console;
    System.ConOut = &Console.Protocol;
    Companion::gSystemTable = &System;
  }
  void TearDown() override { Companion::gSystemTable = nullptr; }

  std::u16string Written() const {
    std::u16string All;
    for (const std::u16string &Call : Console.Calls) All += Call;
    return All;
  }
};

TEST_F(CompanionConsoleTest, PrintFormatsAsSnprintfAndWidensEachByte) {
  char Expected[64];
  int Length = Companion::snprintf(Expected, sizeof Expected, "%s %05d %#x\n", "n", 42, 255u);
  EXPECT_EQ(Companion::Print("%s %05d %#x\n", "n", 42, 255u), Length);
  EXPECT_EQ(Written(), u"n 00042 0xff\r\n");
  Console.Calls.clear();
  EXPECT_EQ(Companion::Print("\xE9\x7F\n\n"), 4);
  EXPECT_EQ(Written(), u"\u00E9\u007F\r\n\r\n");  // Latin-1 widened, each line feed as CR LF
}

TEST_F(CompanionConsoleTest, LongTextGoesOutInPiecesThatJoinUp) {
  std::string Text;
  for (int Index = 0; Index < 100; Index++) Text += "line " + std::to_string(Index) + "\n";
  EXPECT_EQ(Companion::Print("%s%-300s|", Text.c_str(), "end"), (int)Text.size() + 301);
  EXPECT_GT(Console.Calls.size(), 3u);
  std::u16string Expected;
  for (char Byte : Text + "end" + std::string(297, ' ') + "|") {
    if (Byte == '\n') Expected += u'\r';
    Expected += (char16_t)Byte;
  }
  EXPECT_EQ(Written(), Expected);
}

TEST_F(CompanionConsoleTest, WithoutAConsoleNothingIsWritten) {
  System.ConOut = nullptr;
  EXPECT_EQ(Companion::Print("text"), -1);
  Companion::gSystemTable = nullptr;
  EXPECT_EQ(Companion::Print("text"), -1);
  EXPECT_TRUE(Console.Calls.empty());
  // A refused conversion: the text before it is out, and the result -1.
  Companion::gSystemTable = &System;
  System.ConOut = &Console.Protocol;
  int Count = 0;
  EXPECT_EQ(Companion::Print("before %n", &Count), -1);
  EXPECT_EQ(Written(), u"before ");
}

// At the trap: the file in RCX, the line in RDX, the expression in R8.
const char kFile[] = "portable/codec.c";
const char kExpression[] = "Length <= Room";

void ReportTrap(int, siginfo_t *, void *Context) {
  const greg_t *Registers = static_cast<ucontext_t *>(Context)->uc_mcontext.gregs;
  bool Shown = (const char *)Registers[REG_RCX] == kFile && Registers[REG_RDX] == 417 && (const char *)Registers[REG_R8] == kExpression;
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
        gEcho = true;
        Companion::AssertFailed(kFile, 417, kExpression);
      },
      testing::ExitedWithCode(3), "ASSERT portable/codec.c\\(417\\): Length <= Room\r?\n.*trap: file, line and expression in RCX, RDX, R8");
  // Without a console it traps all the same.
  Companion::gSystemTable = nullptr;
  EXPECT_EXIT(Companion::AssertFailed(kFile, 1, kExpression), testing::KilledBySignal(SIGILL), "");
}
}  // namespace
