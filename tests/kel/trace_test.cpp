// The storage trace log: class selection, rotating files, restarts, dumps
// and redirects, on files in a temporary folder.
#include "platform/trace.h"
#include "platform/kel_version.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kivtest::read_file;

// The trace log keeps its settings in globals, so each test starts by setting them to known values
// in a new temporary folder.
class TraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::make_unique<kivtest::TempDir>("kiv-trace-");
    folder = dir->path();
    traceLogPath = folder + "/logs/";  // created on first use
    traceLogBaseName = "kelapi";
    // Two messages per file and three files are small enough for a handful of messages to go once
    // around.
    traceCountMax = 2;
    traceFileCountMax = 3;
    tracingOn = 1;
    redirectFileP = nullptr;
    redirectFullFileName[0] = 0;
    KelTraceClassesDefault();
    // Forgetting the current file makes the next message pick its file from what is on disk, so
    // nothing carries over from the test before.
    KelTraceForgetCurrentFile();
  }
  // Tests close their own streams. Dropping the pointer keeps a later message from going to a
  // closed one.
  void TearDown() override {
    redirectFileP = nullptr;
    redirectFullFileName[0] = 0;
  }
  std::string file(int n) { return read_file(folder + "/logs/kelapi_" + std::to_string(n) + ".log"); }
  std::unique_ptr<kivtest::TempDir> dir;
  std::string folder;
};

TEST(KelVersion, CopiesTheVersionText) {
  char buffer[16];
  EXPECT_EQ(kelGetVersion(buffer), buffer);
  EXPECT_STREQ(buffer, "3.91.34");
}

TEST_F(TraceTest, RotatesThroughTheFilesAndMarksThem) {
  // Two messages fill a file: 1 and 2 go to file 2, 3 and 4 to file 3, and 5 wraps around to file
  // 1.
  for (int i = 1; i <= 5; ++i) KelTraceLog(KEL_TRACE_ERROR, "message %d\n", i);
  // Files 2, 2, 3, 3, 1: the first file written after a fresh start is 2.
  std::string f1 = file(1), f2 = file(2), f3 = file(3);
  // The first line holds the message count and the mark. Both marks make it 16 bytes long, so
  // changing one to the other moves nothing behind it.
  EXPECT_EQ(f2.substr(0, 16), "      2 old    \n");
  EXPECT_EQ(f3.substr(0, 16), "      2 old    \n");
  EXPECT_EQ(f1.substr(0, 16), "      1 current\n");
  EXPECT_NE(f2.find("message 1\nmessage 2\n"), std::string::npos);
  EXPECT_NE(f3.find("message 3\nmessage 4\n"), std::string::npos);
  EXPECT_NE(f1.find("message 5\n"), std::string::npos);
  // Each new file starts with the banner after its first line.
  EXPECT_EQ(f1.compare(16, std::string(KelTraceBanner()).size(), KelTraceBanner()), 0);
  EXPECT_NE(std::string(KelTraceBanner()).find("Helmgard KEL 3.91.34, cdate Mar 28 2002\nSystem: "), std::string::npos);
}

TEST_F(TraceTest, ClassSixteenIsSilentUnderTheDefaultClasses) {
  KelTraceLog(KEL_TRACE_DATA, "data\n");
  // The folder is created on first use, so its absence proves that a suppressed message writes
  // nothing at all, not even a banner.
  EXPECT_EQ(::access((folder + "/logs").c_str(), F_OK), -1);
  KelTraceClassesClear(1);
  KelTraceLog(KEL_TRACE_ERROR, "error\n");
  EXPECT_EQ(::access((folder + "/logs").c_str(), F_OK), -1);
  KelTraceClassesAdd(KEL_TRACE_DATA);
  KelTraceLog(KEL_TRACE_DATA, "data now\n");
  EXPECT_NE(file(2).find("data now\n"), std::string::npos);
}

TEST_F(TraceTest, RestartContinuesTheCurrentFileWithTheBanner) {
  // The higher limit leaves room in the file, so a move to another file could only come from the
  // restart.
  traceCountMax = 10;
  KelTraceLog(KEL_TRACE_ERROR, "before\n");
  KelTraceForgetCurrentFile();  // as a new process
  KelTraceLog(KEL_TRACE_ERROR, "after\n");
  std::string f2 = file(2);
  // The count is 2 and not 1: the restarted log reads it back from the file and goes on counting.
  // The banner isn't counted as a message.
  EXPECT_EQ(f2.substr(0, 16), "      2 current\n");
  std::string banner = KelTraceBanner();
  EXPECT_NE(f2.find("before\n\n" + banner + "after\n"), std::string::npos);
}

TEST_F(TraceTest, AnUnreadableFirstLineCountsAsOld) {
  // The log would create this folder itself, but the damaged file must be in place before the
  // first message.
  ASSERT_EQ(::mkdir((folder + "/logs").c_str(), 0700), 0);
  ASSERT_TRUE(kivtest::write_file(folder + "/logs/kelapi_1.log", "garbage\n"));
  KelTraceLog(KEL_TRACE_ERROR, "fresh\n");
  EXPECT_EQ(file(2).substr(0, 16), "      1 current\n");
  EXPECT_EQ(file(1), "garbage\n");
}

TEST_F(TraceTest, DumpShortensRunsOfZeroRows) {
  std::string path = folder + "/dump.txt";
  ASSERT_EQ(KelTraceRedirectFile(path.c_str()), 0u);
  // 48 bytes make three rows of 16. The first and last are printed and the middle one becomes
  // "****". Offsets are decimal, so the third row is 0032.
  uint8_t zeros[48] = {};
  KelTraceDump(KEL_TRACE_ERROR, zeros, sizeof zeros);
  std::string row = "00 00 00 00 00 00 00 00 - 00 00 00 00 00 00 00 00 \n";
  EXPECT_EQ(read_file(path), std::string(KelTraceBanner()) + "\n0000:  " + row + "****\n0032:  " + row);

  // A single zero row is not shortened. The remaining four bytes form a short row without the
  // middle dash, with byte 17 as its second value.
  uint8_t bytes[20] = {};
  bytes[17] = 0xAB;
  KelTraceDump(KEL_TRACE_ERROR, bytes, sizeof bytes);
  EXPECT_NE(read_file(path).find("\n0000:  " + row + "0016:  00 ab 00 00 \n"), std::string::npos);
}

TEST_F(TraceTest, FailedRedirectsChangeNothing) {
  EXPECT_EQ(KelTraceRedirectStart(nullptr), KEL_TRACE_REDIRECT_INVALID);
  // A stream opened for reading exists but can't be written to, so it is told apart from a null
  // pointer by its own error code.
  FILE *readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(KelTraceRedirectStart(readOnly), KEL_TRACE_REDIRECT_FAILED);
  std::fclose(readOnly);
  EXPECT_EQ(redirectFileP, nullptr);

  // 300 characters are refused as an invalid name, before any attempt to open the file; the
  // missing folder below fails at the opening instead.
  std::string endless(300, 'a');
  EXPECT_EQ(KelTraceRedirectFile(nullptr), KEL_TRACE_REDIRECT_INVALID);
  EXPECT_EQ(KelTraceRedirectFile(endless.c_str()), KEL_TRACE_REDIRECT_INVALID);
  EXPECT_EQ(KelTraceRedirectFile((folder + "/no/such/folder/x.log").c_str()), KEL_TRACE_REDIRECT_FAILED);
  EXPECT_EQ(redirectFullFileName[0], 0);

  // The stream takes precedence over a file named later.
  std::string streamPath = folder + "/stream.txt", filePath = folder + "/file.txt";
  FILE *stream = std::fopen(streamPath.c_str(), "w");
  ASSERT_EQ(KelTraceRedirectStart(stream), 0u);
  ASSERT_EQ(KelTraceRedirectFile(filePath.c_str()), 0u);
  KelTraceLog(KEL_TRACE_ERROR, "to the stream %s\n", "only");
  // Stopping and starting each leave a line in the stream, and the message between them is
  // dropped.
  KelTraceStop();
  KelTraceLog(KEL_TRACE_ERROR, "lost\n");
  EXPECT_EQ(KelTraceStart(), 0u);
  std::fclose(stream);
  redirectFileP = nullptr;
  EXPECT_EQ(read_file(streamPath), "to the stream only\nTracing Stopped\nTracing Started\n");
  // Naming the file writes the banner to it at once. The messages went to the stream, so nothing
  // follows it.
  EXPECT_EQ(read_file(filePath), std::string(KelTraceBanner()));
}

// The sink is a plain function without a context argument, so the text is gathered in a global.
// The brackets mark where each call begins and ends.
std::string sunk;
void collect(const char *message) { sunk += std::string("[") + message + "]"; }

TEST_F(TraceTest, ASinkTakesEachWholeMessageAheadOfAStream) {
  EXPECT_EQ(KelTraceRedirectSink(nullptr), KEL_TRACE_REDIRECT_INVALID);
  std::string streamPath = folder + "/stream.txt";
  FILE *stream = std::fopen(streamPath.c_str(), "w");
  ASSERT_EQ(KelTraceRedirectStart(stream), 0u);
  // Tracing is switched off first to show that setting a sink switches it on again.
  tracingOn = 0;
  ASSERT_EQ(KelTraceRedirectSink(collect), 0u);
  EXPECT_EQ(tracingOn, 1);
  // The long text and the inner line break show that a message is neither cut nor split: the sink
  // gets it in one call.
  const std::string wide(1000, 'w');
  KelTraceLog(KEL_TRACE_ERROR, "one %s\ntwo\n", wide.c_str());
  KelTraceLog(KEL_TRACE_DATA, "class 0x10 stays silent\n");
  std::fclose(stream);
  redirectFileP = nullptr;
  EXPECT_EQ(sunk, "[one " + wide + "\ntwo\n]");
  EXPECT_EQ(read_file(streamPath), "");
}

}  // namespace
