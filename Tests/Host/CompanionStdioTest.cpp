// The import library's streams and files through the fake firmware: the standard streams on its
// ConOut, StdErr and ConIn, file descriptors and FILE streams on its volume, and exit.
#include <Companion.h>
#include <FakeFirmware.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace C = Companion;

// Fixture for the tests below. The library keeps its streams, errno and table pointers in globals,
// so SetUp points them at a freshly reset fake and TearDown puts the streams back. What TearDown
// finds left over, a file handle or a pool block, fails the test that left it, so a test must
// close what it opens or leave it to CloseStreams.
class CompanionStdioTest : public testing::Test {
 protected:
  FakeFirmware &F = FakeFirmware::Get();

  void SetUp() override {
    F.Reset();
    C::gSystemTable = F.SystemTable();
    C::gImageHandle = F.ImageHandle();
    // With no hook set, exit has no imports to release. The one test that wants the call sets its
    // own hook inside the child process.
    C::gReleaseImports = nullptr;
    LibC::gErrno = 0;
  }
  // The order matters: CloseStreams still writes pending text and closes files through the
  // firmware, so the table pointer is dropped last. The error and end marks of the three standard
  // streams outlive a test, and are cleared so that the next one starts without them. The leak
  // checks come after the closing, since open streams own handles and memory.
  void TearDown() override {
    C::CloseStreams(TRUE);
    for (C::FILE *Stream : {C::stdin, C::stdout, C::stderr}) C::clearerr(Stream);
    EXPECT_EQ(F.OpenFileHandles(), 0u) << "file handles left open";
    EXPECT_EQ(F.PoolImbalance(), "");
    C::gSystemTable = nullptr;
  }

  // Reads to the end of the stream, or to an error, which gives kEof too. Byte is an int so that a
  // 0xFF byte stays distinct from kEof.
  static std::string Read(C::FILE *Stream) {
    std::string Text;
    for (int Byte; (Byte = C::fgetc(Stream)) != C::kEof;) Text += (char)Byte;
    return Text;
  }
};

//
// Console output.
//
TEST_F(CompanionStdioTest, ConsoleTextIsUtf8ShownAsUcs2WithCrLf) {
  // Two- and three-byte sequences, a character beyond UCS-2, bytes that start no sequence
  // (Latin-1), an overlong form and a surrogate's (each byte Latin-1).
  EXPECT_EQ(C::printf("h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE9\x7F \xC0\xAF \xED\xA0\x80\n"), 23);
  // The 23 above counts bytes given to printf, not characters shown: 1+2 for h and é, 3 for the
  // euro sign, 4 for the emoji, 2 for E9 7F, 2 and 3 for the malformed forms, 5 spaces and the
  // line feed. The emoji comes out as the single replacement character FFFD.
  EXPECT_EQ(F.ConOut.Text, u"h\u00E9 \u20AC \uFFFD \u00E9\u007F \u00C0\u00AF \u00ED\u00A0\u0080\r\n");
  // A sequence split between two writes of an unbuffered stream is one character.
  EXPECT_EQ(C::fputc(0xE2, C::stderr), 0xE2);
  // Nothing can be shown for E2 or 82 alone, so the stream has to remember the unfinished sequence
  // from one call to the next until AC completes it.
  EXPECT_EQ(C::fputc(0x82, C::stderr), 0x82);
  EXPECT_EQ(C::fputs("\xAC\n", C::stderr), 0);
  EXPECT_EQ(F.StdErr.Text, u"\u20AC\r\n");
}

TEST_F(CompanionStdioTest, StdoutWaitsForALineStderrWritesAtOnce) {
  EXPECT_EQ(C::printf("%s %d", "partial", 1), 9);
  EXPECT_EQ(C::fprintf(C::stderr, "err %x", 255u), 6);
  EXPECT_EQ(F.ConOut.Text, u"");
  EXPECT_EQ(F.StdErr.Text, u"err ff");
  EXPECT_EQ(C::putchar('\n'), '\n');
  EXPECT_EQ(F.ConOut.Text, u"partial 1\r\n");
  // DllImportPrint writes what stdout holds first.
  C::fputs("held ", C::stdout);
  // Print goes to ConOut without passing through stdout's buffer. Unless it flushed stdout first,
  // "held " would appear after "printed".
  C::Print("printed\n");
  EXPECT_EQ(F.ConOut.Text, u"partial 1\r\nheld printed\r\n");
  EXPECT_EQ(C::puts("line"), 0);
  // One line feed within the text sends out the whole of it, the "cd" after the line feed
  // included. That is why fflush below adds nothing to what the console already has.
  EXPECT_EQ(C::fwrite("ab\ncd", 1, 5, C::stdout), 5u);
  EXPECT_EQ(F.ConOut.Text, u"partial 1\r\nheld printed\r\nline\r\nab\r\ncd");
  EXPECT_EQ(C::fflush(nullptr), 0);
  EXPECT_EQ(F.ConOut.Text, u"partial 1\r\nheld printed\r\nline\r\nab\r\ncd");
  // A long text goes out whole, in pieces.
  std::string Long(3000, 'x');
  EXPECT_EQ(C::fprintf(C::stdout, "%s\n", Long.c_str()), 3001);
  // 37 characters are there from before: 11 for "partial 1", 14 for "held printed", 6 for "line",
  // line ends included, and 6 for "ab", CR LF and "cd". The new text adds 3000 and a CR LF, though
  // fprintf counted its line feed as one byte.
  EXPECT_EQ(F.ConOut.Text.size(), 37u + 3002u);
  EXPECT_GT(F.ConOut.Calls, 10u);
}

TEST_F(CompanionStdioTest, AConsoleMissingOrFailingIsAnError) {
  F.SystemTable()->ConOut = nullptr;
  // The line feed makes stdout write at once, so the missing console shows in printf's own result
  // and not at a later flush.
  EXPECT_EQ(C::printf("text\n"), -1);
  EXPECT_TRUE(C::ferror(C::stdout));
  EXPECT_EQ(LibC::gErrno, C::kEIO);
  C::clearerr(C::stdout);
  F.StdErr.Status = EFI_DEVICE_ERROR;
  EXPECT_EQ(C::fprintf(C::stderr, "%d", 5), -1);
  EXPECT_TRUE(C::ferror(C::stderr));
  // A warning (a glyph the console cannot show) is no failure.
  F.StdErr.Status = 1;
  // The error mark stays set until it is cleared, so without this call the ferror check below
  // would still see the earlier device error.
  C::clearerr(C::stderr);
  EXPECT_EQ(C::fprintf(C::stderr, "%d", 5), 1);
  EXPECT_FALSE(C::ferror(C::stderr));
  C::gSystemTable = nullptr;
  EXPECT_EQ(C::puts("no table"), C::kEof);
  // The table is needed again for the rest of the test and for the closing in TearDown.
  C::gSystemTable = F.SystemTable();
  // A refused conversion: the text before it is out, and the result -1.
  F.SystemTable()->ConOut = &F.ConOut.Protocol;
  C::clearerr(C::stdout);
  int Count = 0;
  // Formatting stops at %n, so the line feed after it never reaches the stream. "before "
  // therefore stays in stdout's buffer until the fflush below.
  EXPECT_EQ(C::printf("before %n\n", &Count), -1);
  C::fflush(C::stdout);
  EXPECT_EQ(F.ConOut.Text, u"before ");
}

//
// Console input.
//
TEST_F(CompanionStdioTest, StdinReadsTypedLinesEchoedAndEdited) {
  C::printf("> ");
  // Typed: a, b, a backspace that takes back the b, c, é and return. The line read is "ac", the
  // two UTF-8 bytes of é and a line feed, as return becomes a line feed. The backspace is echoed
  // as back, space, back, which wipes the b from the screen.
  F.Type(u"ab\bc\u00E9\rnext\r\u0004");
  F.Keys.insert(F.Keys.begin() + 1, EFI_INPUT_KEY{1, 0});  // an arrow key: no character
  char Line[16];
  ASSERT_EQ(C::fgets(Line, sizeof Line, C::stdin), Line);
  EXPECT_STREQ(Line, "ac\xC3\xA9\n");
  // The prompt went out before the keys were read; the echo shows the edit.
  EXPECT_EQ(F.ConOut.Text, u"> ab\b \bc\u00E9\r\n");
  EXPECT_EQ(C::getc(C::stdin), 'n');
  EXPECT_EQ(C::ungetc('N', C::stdin), 'N');
  EXPECT_EQ(C::ungetc('M', C::stdin), C::kEof);  // one byte back, not two
  // A size of 3 leaves room for two bytes and the NUL: the pushed-back N, then the e of "next".
  // The rest of the line waits for the next call.
  ASSERT_EQ(C::fgets(Line, 3, C::stdin), Line);
  EXPECT_STREQ(Line, "Ne");
  EXPECT_STREQ(C::fgets(Line, sizeof Line, C::stdin), "xt\n");
  // Ctrl-D at the start of a line is the end of the input.
  EXPECT_EQ(C::getchar(), C::kEof);
  EXPECT_TRUE(C::feof(C::stdin));
  EXPECT_FALSE(C::ferror(C::stdin));
  // The end of input is only a mark on the stream: once it is cleared, keys typed later are read
  // as usual.
  C::clearerr(C::stdin);
  F.Type(u"z\r");
  EXPECT_EQ(C::getchar(), 'z');
  EXPECT_EQ(C::getchar(), '\n');
}

// A missing ConIn counts as the end of the input, with feof set, while a ConIn whose read fails
// counts as an error, with ferror and errno set. Callers can tell the two apart only by these
// marks, since both reads fail alike.
TEST_F(CompanionStdioTest, StdinEndsWithoutAConsoleAndFailsWithABrokenOne) {
  F.SystemTable()->ConIn = nullptr;
  EXPECT_EQ(C::getchar(), C::kEof);
  EXPECT_TRUE(C::feof(C::stdin));
  C::clearerr(C::stdin);
  F.Reset();
  F.ReadKeyStatus = EFI_DEVICE_ERROR;
  char Line[8];
  EXPECT_EQ(C::fgets(Line, sizeof Line, C::stdin), nullptr);
  EXPECT_TRUE(C::ferror(C::stdin));
  EXPECT_EQ(LibC::gErrno, C::kEIO);
}

//
// File descriptors.
//
TEST_F(CompanionStdioTest, DescriptorsWriteSeekAndReadBack) {
  int Fd = C::open("dir/sub/data.bin", C::kOpenReadWrite | C::kOpenCreate, 0644);
  EXPECT_EQ(Fd, -1);  // no such directory
  EXPECT_EQ(LibC::gErrno, C::kENOENT);
  F.PutDirectory("\\dir\\sub");
  // The doubled slash counts as one. Creating a file does not create its directories, which is why
  // the same call failed before PutDirectory.
  Fd = C::open("dir//sub/data.bin", C::kOpenReadWrite | C::kOpenCreate, 0644);
  ASSERT_EQ(Fd, 3);  // the lowest free one, past the console's
  EXPECT_EQ(C::write(Fd, "hello world", 11), 11);
  EXPECT_EQ(C::lseek(Fd, 6, C::kSeekSet), 6);
  EXPECT_EQ(C::write(Fd, "there", 5), 5);
  // Five back from the end at 11 is 6, where "there" begins. The read asks for 16 bytes and gets
  // the 5 that remain; Buffer began as zeros, so what it holds is a terminated string.
  EXPECT_EQ(C::lseek(Fd, -5, C::kSeekEnd), 6);
  char Buffer[16] = {};
  EXPECT_EQ(C::read(Fd, Buffer, sizeof Buffer), 5);
  EXPECT_STREQ(Buffer, "there");
  EXPECT_EQ(C::read(Fd, Buffer, sizeof Buffer), 0);
  // The position is 11 after the reads, so 12 back would be -1: refused, as is the unknown origin
  // 7 below.
  EXPECT_EQ(C::lseek(Fd, -12, C::kSeekCurrent), -1);
  EXPECT_EQ(LibC::gErrno, C::kEINVAL);
  EXPECT_EQ(C::lseek(Fd, 0, 7), -1);
  EXPECT_EQ(C::close(Fd), 0);
  EXPECT_EQ(C::close(Fd), -1);
  EXPECT_EQ(LibC::gErrno, C::kEBADF);
  EXPECT_EQ(F.FileData("\\DIR\\SUB\\DATA.BIN"), "hello there");
  // A write past the end: the gap reads as zeros, whatever the volume left there.
  Fd = C::open("dir/sub/data.bin", C::kOpenReadWrite);
  // Seeking past the end is allowed and does not itself fail: 11 + 3 is 14. The one byte written
  // there makes the file 15 long, and the expected string is given its length because it holds
  // NULs.
  EXPECT_EQ(C::lseek(Fd, 3, C::kSeekEnd), 14);
  EXPECT_EQ(C::write(Fd, "!", 1), 1);
  C::close(Fd);
  EXPECT_EQ(F.FileData("dir/sub/data.bin"), std::string("hello there\0\0\0!", 15));
  Fd = C::open("dir/sub/data.bin", C::kOpenReadWrite | C::kOpenTruncate);
  C::write(Fd, "hello there", 11);
  C::close(Fd);
  // Append writes at the end wherever the position is; truncate empties; exclusive refuses.
  Fd = C::open("/dir/sub/DATA.bin", C::kOpenWriteOnly | C::kOpenAppend);
  C::lseek(Fd, 0, C::kSeekSet);
  EXPECT_EQ(C::write(Fd, "!", 1), 1);
  EXPECT_EQ(C::read(Fd, Buffer, 1), -1);  // opened to write only
  EXPECT_EQ(LibC::gErrno, C::kEBADF);
  C::close(Fd);
  EXPECT_EQ(F.FileData("dir/sub/data.bin"), "hello there!");
  EXPECT_EQ(C::open("dir/sub/data.bin", C::kOpenWriteOnly | C::kOpenCreate | C::kOpenExclusive), -1);
  EXPECT_EQ(LibC::gErrno, C::kEEXIST);
  Fd = C::open("dir\\sub\\data.bin", C::kOpenReadWrite | C::kOpenTruncate);
  C::close(Fd);
  EXPECT_EQ(F.FileData("dir/sub/data.bin"), "");
}

TEST_F(CompanionStdioTest, DescriptorFailuresSetErrno) {
  F.PutFile("ro.txt", "fixed", EFI_FILE_READ_ONLY);
  F.PutFile("plain.txt", "text");
  F.PutDirectory("folder");
  std::string TooLong(300, 'n');
  // One failing call and the errno it must set. Setup may be null, and changes only the fake's
  // volume settings that the loop restores before the next row. Call returns long long so that the
  // int results and the wider ones of read, write and lseek fit one type.
  struct Case {
    const char *What;
    std::function<void()> Setup;
    std::function<long long()> Call;
    int Errno;
  } Cases[] = {
      {"missing file", nullptr, [] { return C::open("absent.txt", C::kOpenReadOnly); }, C::kENOENT},
      {"empty path", nullptr, [] { return C::open("", C::kOpenReadOnly); }, C::kENOENT},
      {"read-only file to write", nullptr, [] { return C::open("ro.txt", C::kOpenReadWrite); }, C::kEACCES},
      {"directory to write", nullptr, [] { return C::open("folder", C::kOpenWriteOnly); }, C::kEISDIR},
      {"bad access", nullptr, [] { return C::open("plain.txt", C::kOpenAccess); }, C::kEINVAL},
      {"long path", nullptr, [&] { return C::open(TooLong.c_str(), C::kOpenReadOnly); }, C::kENAMETOOLONG},
      {"beyond UCS-2", nullptr, [] { return C::open("\xF0\x9F\x98\x80", C::kOpenReadOnly); }, C::kEILSEQ},
      {"write-protected volume", [&] { F.WriteProtected = true; }, [] { return C::open("new.txt", C::kOpenWriteOnly | C::kOpenCreate); }, C::kEROFS},
      {"no volume", [&] { F.VolumePresent = false; }, [] { return C::open("plain.txt", C::kOpenReadOnly); }, C::kENOENT},
      {"write to a read-only descriptor", nullptr, [] {
         int Fd = C::open("plain.txt", C::kOpenReadOnly);
         // The descriptor is closed before the row's errno is checked, so these rows also need a
         // successful close to leave gErrno as the failed call set it.
         long long Result = C::write(Fd, "x", 1);
         C::close(Fd);
         return Result;
       }, C::kEBADF},
      {"read of a directory", nullptr, [] {
         int Fd = C::open("folder", C::kOpenReadOnly);
         char Byte;
         long long Result = C::read(Fd, &Byte, 1);
         C::close(Fd);
         return Result;
       }, C::kEISDIR},
      {"a full volume", [&] { F.VolumeCapacity = 10; }, [] {
         // The file already holds 4 bytes, so appending 10 would make 14 on a volume of 10. The
         // write must fail as a whole, with no part of it kept, which the check of plain.txt after
         // the loop confirms.
         int Fd = C::open("plain.txt", C::kOpenWriteOnly | C::kOpenAppend);
         long long Result = C::write(Fd, "0123456789", 10);
         C::close(Fd);
         return Result;
       }, C::kENOSPC},
      {"seek on the console", nullptr, [] { return C::lseek(1, 0, C::kSeekSet); }, C::kESPIPE},
      {"unopened descriptor", nullptr, [] { return C::read(17, nullptr, 1); }, C::kEBADF},
      {"unlink a directory", nullptr, [] { return C::unlink("folder"); }, C::kEISDIR},
      {"unlink a read-only file", nullptr, [] { return C::unlink("ro.txt"); }, C::kEACCES},
      {"command", nullptr, [] { return C::system("dir"); }, C::kENOSYS},
  };
  for (const Case &Row : Cases) {
    SCOPED_TRACE(Row.What);
    F.WriteProtected = false;
    F.VolumePresent = true;
    F.VolumeCapacity = size_t{1} << 20;
    if (Row.Setup) Row.Setup();
    // Neighbouring rows may expect the same value, as the first two both expect kENOENT. Without
    // this a call that set nothing would pass on the value left by the row before.
    LibC::gErrno = 0;
    EXPECT_EQ(Row.Call(), -1);
    EXPECT_EQ(LibC::gErrno, Row.Errno);
  }
  EXPECT_EQ(F.FileData("plain.txt"), "text");  // nothing of the failed write
  EXPECT_EQ(C::system(nullptr), 0);
  // 29 files at once: the console has 0 to 2.
  std::vector<int> Open;
  // Opens until the table is full: descriptors 3 to 31, 29 of them. The count also shows that the
  // rows above gave theirs back.
  for (int Fd; (Fd = C::open("plain.txt", C::kOpenReadOnly)) >= 0;) Open.push_back(Fd);
  EXPECT_EQ(Open.size(), 29u);
  EXPECT_EQ(LibC::gErrno, C::kEMFILE);
  for (int Fd : Open) C::close(Fd);
}

TEST_F(CompanionStdioTest, FilesAboveTplCallbackFailTheTest) {
  F.PutFile("a.txt", "A");
  F.Tpl = TPL_CALLBACK;  // the highest priority FAT's driver serves
  C::FILE *Stream = C::fopen("a.txt", "r");
  EXPECT_EQ(C::fgetc(Stream), 'A');
  C::fclose(Stream);
  EXPECT_EQ(F.Assertions, 0u);
  // Static because the handler below is a lambda without captures, which can reach only variables
  // that are not automatic.
  static std::vector<std::string> Asserted;
  FakeFirmware::AssertionHandlerFunction Saved = FakeFirmware::AssertionHandler;
  FakeFirmware::AssertionHandler = [](const std::string &Text) { Asserted.push_back(Text); };
  F.Tpl = TPL_NOTIFY;
  // The result is of no interest here: what counts is that the file services complain about the
  // priority they are called at.
  C::remove("a.txt");
  // Priority and handler go back before the checks, because a failed ASSERT leaves the function at
  // once and would carry both into later tests.
  F.Tpl = TPL_APPLICATION;
  FakeFirmware::AssertionHandler = Saved;
  ASSERT_FALSE(Asserted.empty());
  EXPECT_EQ(Asserted[0], "OpenVolume at TPL_NOTIFY, above TPL_CALLBACK");
  EXPECT_EQ(Asserted.back(), "a file service at TPL_NOTIFY, above TPL_CALLBACK");
}

TEST_F(CompanionStdioTest, RemoveAndRenameOnTheVolume) {
  F.PutFile("a.txt", "A");
  F.PutFile("b.txt", "B");
  F.PutFile("keep/inner.txt", "I");
  F.PutDirectory("empty");
  EXPECT_EQ(C::rename("a.txt", "c.txt"), 0);
  EXPECT_EQ(F.FileData("a.txt"), std::nullopt);
  EXPECT_EQ(F.FileData("c.txt"), "A");
  // The contents follow the name: "A" has moved from a.txt to c.txt and now takes the place of "B"
  // in b.txt.
  EXPECT_EQ(C::rename("c.txt", "b.txt"), 0);  // replaces the file there
  EXPECT_EQ(F.FileData("b.txt"), "A");
  EXPECT_EQ(C::rename("b.txt", "keep/moved.txt"), 0);
  EXPECT_EQ(F.FileData("keep/moved.txt"), "A");
  // The names differ only in case, so source and target are one file. A rename that first deleted
  // the file at the target would lose it here.
  EXPECT_EQ(C::rename("keep/moved.txt", "KEEP/MOVED.TXT"), 0);  // the same file
  EXPECT_EQ(C::rename("keep/moved.txt", "empty"), -1);
  EXPECT_EQ(LibC::gErrno, C::kEISDIR);
  EXPECT_EQ(C::rename("absent", "x"), -1);
  EXPECT_EQ(LibC::gErrno, C::kENOENT);
  EXPECT_EQ(C::remove("keep"), -1);
  EXPECT_EQ(LibC::gErrno, C::kENOTEMPTY);
  EXPECT_EQ(C::remove("empty"), 0);
  // A directory goes only once it is empty, so its two files are removed before it. After that
  // nothing of the test's files is left on the volume.
  EXPECT_EQ(C::unlink("keep/inner.txt"), 0);
  EXPECT_EQ(C::remove("keep/moved.txt"), 0);
  EXPECT_EQ(C::remove("keep"), 0);
  EXPECT_TRUE(F.Volume.empty());
}

//
// Streams on files.
//
TEST_F(CompanionStdioTest, StreamModesAndPositions) {
  F.PutFile("log.txt", "old contents");
  C::FILE *Stream = C::fopen("log.txt", "w");
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(F.FileData("log.txt"), "");  // truncated at once
  EXPECT_EQ(C::fprintf(Stream, "%d,%s\n", 12, "ab"), 6);
  EXPECT_EQ(C::ftell(Stream), 6);
  EXPECT_EQ(F.FileData("log.txt"), "");  // buffered
  EXPECT_EQ(C::fgetc(Stream), C::kEof);  // not open to read
  EXPECT_TRUE(C::ferror(Stream));
  // The refused read set the error mark, yet fclose succeeds and writes the six buffered bytes:
  // its result tells of its own flush, not of earlier errors.
  EXPECT_EQ(C::fclose(Stream), 0);
  EXPECT_EQ(F.FileData("log.txt"), "12,ab\n");

  Stream = C::fopen("log.txt", "a+");
  // In a+ mode the position moves reads only. Reading starts at the front, but the fputs below
  // still lands after the last byte.
  C::fseek(Stream, 0, C::kSeekSet);
  EXPECT_EQ(C::fgetc(Stream), '1');
  C::fputs("tail", Stream);  // at the end, whatever was read
  C::rewind(Stream);
  EXPECT_EQ(Read(Stream), "12,ab\ntail");
  EXPECT_TRUE(C::feof(Stream));
  C::fclose(Stream);

  Stream = C::fopen("log.txt", "r+b");
  char Three[4] = {};
  EXPECT_EQ(C::fread(Three, 1, 3, Stream), 3u);
  EXPECT_STREQ(Three, "12,");
  // Reading three bytes may have filled the buffer well beyond them. The write has to go to offset
  // 3, replacing "ab", and leave the position at 5. The result is 1 because it counts items, here
  // one of two bytes.
  EXPECT_EQ(C::fwrite("AB", 2, 1, Stream), 1u);  // after what was read, not after what was read ahead
  EXPECT_EQ(C::ftell(Stream), 5);
  EXPECT_EQ(C::fseek(Stream, -1, C::kSeekCurrent), 0);
  EXPECT_EQ(C::fgetc(Stream), 'B');
  C::off_t Mark = -1;
  EXPECT_EQ(C::fgetpos(Stream, &Mark), 0);
  // The mark is taken before the line feed at offset 5 is read, so going back to it gives the same
  // line feed again.
  EXPECT_EQ(Mark, 5);
  EXPECT_EQ(C::fgetc(Stream), '\n');
  EXPECT_EQ(C::fsetpos(Stream, &Mark), 0);
  EXPECT_EQ(C::fgetc(Stream), '\n');
  C::fclose(Stream);
  EXPECT_EQ(F.FileData("log.txt"), "12,AB\ntail");

  EXPECT_EQ(C::fopen("log.txt", "wx"), nullptr);
  EXPECT_EQ(LibC::gErrno, C::kEEXIST);
  EXPECT_EQ(C::fopen("log.txt", "rw"), nullptr);
  EXPECT_EQ(LibC::gErrno, C::kEINVAL);
  EXPECT_EQ(C::fopen("absent.txt", "r"), nullptr);
  EXPECT_EQ(LibC::gErrno, C::kENOENT);
  Stream = C::fopen("new.txt", "w+");
  EXPECT_EQ(C::fread(Three, 1, 3, Stream), 0u);
  EXPECT_TRUE(C::feof(Stream));
  C::fclose(Stream);
  EXPECT_EQ(F.FileData("new.txt"), "");
}

TEST_F(CompanionStdioTest, LargeTransfersAndLines) {
  std::string Data;
  for (int Line = 0; Line < 2000; Line++) Data += "line " + std::to_string(Line) + "\n";
  C::FILE *Stream = C::fopen("big.txt", "w");
  EXPECT_EQ(C::fwrite(Data.data(), 1, 100, Stream), 100u);
  // The first 100 bytes leave the buffer partly filled, so this call must send them out ahead of
  // its own 18790 to keep the order.
  EXPECT_EQ(C::fwrite(Data.data() + 100, 1, Data.size() - 100, Stream), Data.size() - 100);
  C::fclose(Stream);
  EXPECT_EQ(F.FileData("big.txt"), Data);
  Stream = C::fopen("big.txt", "r");
  char Line[8];
  ASSERT_EQ(C::fgets(Line, sizeof Line, Stream), Line);
  EXPECT_STREQ(Line, "line 0\n");
  std::string Rest(Data.size(), '\0');
  EXPECT_EQ(C::fread(Rest.data(), 1, Rest.size(), Stream), Data.size() - 7);
  Rest.resize(Data.size() - 7);
  EXPECT_EQ(Rest, Data.substr(7));
  EXPECT_EQ(C::fgets(Line, sizeof Line, Stream), nullptr);
  C::fclose(Stream);
}

TEST_F(CompanionStdioTest, AFailedWriteLeavesNothingBehindIt) {
  F.VolumeCapacity = 3500;
  C::FILE *Stream = C::fopen("full.bin", "wb");
  std::string Block(4096, 'a');
  EXPECT_EQ(C::fwrite(Block.data(), 1, 3000, Stream), 3000u);  // buffered
  // 3000 and 3000 bytes do not fit in 3500. The call reports 0 items, and the bytes accepted by
  // the call before it are dropped too, so fclose has nothing left to write and succeeds.
  EXPECT_EQ(C::fwrite(Block.data(), 1, 3000, Stream), 0u);     // the buffer cannot go out
  EXPECT_TRUE(C::ferror(Stream));
  EXPECT_EQ(LibC::gErrno, C::kENOSPC);
  EXPECT_EQ(C::fclose(Stream), 0);
  EXPECT_EQ(F.FileData("full.bin")->size(), 0u);  // nothing of the failed calls

  // A flush that fails is fclose's failure too.
  Stream = C::fopen("full.bin", "wb");
  EXPECT_EQ(C::fwrite(Block.data(), 1, 2000, Stream), 2000u);
  // The room shrinks only after fwrite has taken the 2000 bytes into the buffer, so the failure
  // first shows when fclose writes them out. The handle must be released even so, or TearDown
  // reports it.
  F.VolumeCapacity = 1000;
  EXPECT_EQ(C::fclose(Stream), C::kEof);
  EXPECT_EQ(F.FileData("full.bin")->size(), 0u);
}

TEST_F(CompanionStdioTest, TemporaryFilesAndReopening) {
  F.PutFile("tmp00001.tmp", "taken");
  char Name[C::kTmpNameBytes];
  ASSERT_EQ(C::tmpnam(Name), Name);
  EXPECT_STREQ(Name, "/tmp00002.tmp");
  C::FILE *Temporary = C::tmpfile();
  ASSERT_NE(Temporary, nullptr);
  // The file put there at the start and the temporary one: tmpnam only found a free name and
  // created nothing.
  EXPECT_EQ(F.Volume.size(), 2u);
  C::fputs("scratch", Temporary);
  C::rewind(Temporary);
  EXPECT_EQ(Read(Temporary), "scratch");
  C::fclose(Temporary);
  EXPECT_EQ(F.Volume.size(), 1u);  // deleted as it closed

  F.PutFile("one.txt", "1");
  F.PutFile("two.txt", "2");
  C::FILE *Stream = C::fopen("one.txt", "r+");
  EXPECT_EQ(C::freopen("two.txt", "r", Stream), Stream);
  EXPECT_EQ(C::fgetc(Stream), '2');
  // A null name keeps the file and changes the mode. Asking to write on a stream opened to read is
  // refused and the stream is closed, so it must not be used or closed again. Going from r+ to rb
  // below gives up a right and works.
  EXPECT_EQ(C::freopen(nullptr, "w", Stream), nullptr);  // opened to read only: closed
  EXPECT_EQ(LibC::gErrno, C::kEBADF);
  Stream = C::fopen("one.txt", "r+");
  EXPECT_EQ(C::freopen(nullptr, "rb", Stream), Stream);
  EXPECT_EQ(C::fputc('x', Stream), C::kEof);
  C::clearerr(Stream);
  EXPECT_EQ(C::fgetc(Stream), '1');
  C::fclose(Stream);
}

// In a child process each: the standard streams do not come back once closed.
TEST_F(CompanionStdioTest, StdoutReopenedOnAFile) {
  // The child compares the state itself, because what it does to the fake stays in its own copy of
  // memory. Only the line on the host's stderr and the exit code reach the parent.
  EXPECT_EXIT(
      {
        C::printf("to the console\n");
        C::FILE *Out = C::freopen("out.txt", "w", C::stdout);
        C::printf("to the file %d\n", 1);
        C::fclose(Out);
        bool Shown = F.ConOut.Text == u"to the console\r\n" && F.FileData("out.txt") == "to the file 1\n" && Out == C::stdout;
        std::fprintf(stderr, Shown ? "as expected\n" : "differs\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "as expected");
}

TEST_F(CompanionStdioTest, CloseStreamsWritesAndClosesEverything) {
  C::FILE *Streams[3] = {C::fopen("a", "w"), C::fopen("b", "w"), C::tmpfile()};
  for (C::FILE *Stream : Streams) C::fputs("data", Stream);
  // Left open on purpose: CloseStreams has to close bare descriptors as well as streams. TearDown
  // then calls it a second time, with nothing left to close.
  int Fd = C::open("c", C::kOpenWriteOnly | C::kOpenCreate);
  EXPECT_GE(Fd, 0);
  C::printf("pending");
  C::CloseStreams(TRUE);
  EXPECT_EQ(F.OpenFileHandles(), 0u);
  EXPECT_EQ(F.FileData("a"), "data");
  EXPECT_EQ(F.FileData("b"), "data");
  EXPECT_EQ(F.Volume.size(), 3u);  // the temporary one is gone
  EXPECT_EQ(F.ConOut.Text, u"pending");
  EXPECT_EQ(F.OutstandingBlocks(), 0u);
}

//
// Leaving the image.
//
std::vector<int> gOrder;
void EFIAPI First() { gOrder.push_back(1); }
// Prints without a line feed, so the text reaches the console only if exit flushes the streams
// after the handlers have run.
void EFIAPI Second() { gOrder.push_back(2); C::printf("handler ran"); }
EFI_STATUS ReleaseImports(EFI_HANDLE Handle) {
  std::fprintf(stderr, "released %s\n", Handle == FakeFirmware::Get().ImageHandle() ? "the image" : "another");
  return EFI_SUCCESS;
}
// Set as the fake's ExitHook, it prints the state found on leaving, for the parent to match. A
// missing file shows as "none", which keeps it apart from one that exists but is empty.
void Report(EFI_STATUS) {
  FakeFirmware &F = FakeFirmware::Get();
  std::string Order;
  for (int Handler : gOrder) Order += std::to_string(Handler);
  std::fprintf(stderr, "handlers %s, console '%s', file '%s', handles %zu\n", Order.c_str(),
               std::string(F.ConOut.Text.begin(), F.ConOut.Text.end()).c_str(), F.FileData("f").value_or("none").c_str(),
               F.OpenFileHandles());
}

// The child's own exit code is 0 in these cases; the status given to the firmware appears in the
// printed text. 0 stays 0 and 1 becomes EFI_ABORTED, while other codes go into the low 32 bits
// under the two top bits: 7 gives 0xc000000000000007, and -1 gives 0xc0000000ffffffff.
TEST_F(CompanionStdioTest, ExitRunsTheHandlersBackwardsWritesReleasesAndLeaves) {
  EXPECT_EXIT(
      {
        C::gReleaseImports = ReleaseImports;
        F.ExitHook = Report;
        C::atexit(First);
        C::atexit(Second);
        C::fputs("buffered", C::fopen("f", "w"));
        C::exit(7);
      },
      testing::ExitedWithCode(0), "released the image\nhandlers 21, console 'handler ran', file 'buffered', handles 0\nExit 0xc000000000000007\n");
  EXPECT_EXIT(C::exit(0), testing::ExitedWithCode(0), "Exit 0\n");
  EXPECT_EXIT(C::exit(1), testing::ExitedWithCode(0), "Exit 0x8000000000000015\n");  // EFI_ABORTED
  EXPECT_EXIT(C::exit(-1), testing::ExitedWithCode(0), "Exit 0xc0000000ffffffff\n");
}

// The file f exists but is empty: opening it with "w" created it, and its buffered text was
// dropped. Its handle is closed all the same, and the handler list printed is blank.
TEST_F(CompanionStdioTest, QuickExitSkipsHandlersAndBuffersButClosesFiles) {
  EXPECT_EXIT(
      {
        F.ExitHook = Report;
        C::atexit(First);
        C::printf("lost");
        C::fputs("lost", C::fopen("f", "w"));
        C::_Exit(2);
      },
      testing::ExitedWithCode(0), "handlers , console '', file '', handles 0\nExit 0xc000000000000002\n");
  // Without the image's handle there is no way out: a trap.
  EXPECT_EXIT({ C::gImageHandle = nullptr; C::exit(0); }, testing::KilledBySignal(SIGILL), "");
  EXPECT_EXIT({ C::gSystemTable = nullptr; C::_Exit(0); }, testing::KilledBySignal(SIGILL), "");
}

TEST_F(CompanionStdioTest, AtexitTakesThirtyTwoHandlers) {
  gOrder.clear();
  int Taken = 0;
  while (C::atexit(First) == 0 && Taken < 100) Taken++;
  // The bound of 100 in the loop only ends it should atexit never refuse.
  EXPECT_EQ(Taken, 32);
  C::RunExitHandlers();
  EXPECT_EQ(gOrder.size(), 32u);
  EXPECT_EQ(C::atexit(Second), 0);  // room again once they ran
  // Runs Second so that no handler stays registered for a later test. Its text waits in stdout
  // until TearDown writes it out.
  C::RunExitHandlers();
}
}  // namespace
