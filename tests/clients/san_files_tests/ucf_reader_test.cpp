// The configuration file reader on files made by the writer's own section
// format and then changed: what it accepts, what it refuses, and that a
// refused file changes nothing. No controller is connected: whatever the
// reader would send fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "clients/common/engine/text_printf.h"
#include "clients/san/files/config_file_reader.h"
#include "clients/san/files/config_file_writer.h"
#include "clients/san/link/config_stream.h"
#include "clients/san/link/connection_port.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"

namespace filestest {
namespace {

using san::ConfigText;

// One device record and a RAID 5 logical drive of three members: 16 + 40 bytes.
std::vector<uint8_t> SampleStream() {
  san::stream::Writer w;
  w.Device(1, 0xC000, 4194304, 0, 0, 0, 0);
  // The size 2097152 is twice 1048576: RAID 5 over three members leaves two members' worth for
  // data.
  w.Head(5, 1, 0, 2097152, 3, 8, 8, 0, 1048576);
  // Three members are added although the stream describes one device, 0xC000; the reader accepts
  // this, so a member without a device record is no fault to it.
  for (uint16_t id : {0xC000, 0xC001, 0xC002}) w.AddMember(1, id, 0);
  return {w.Bytes().begin(), w.Bytes().end()};
}

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 01 08 0F, the digits that some tests search
// for. Neighbouring bytes differ and a value returns only after 256 bytes, so a shift by one row
// shows.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

// A complete file that the reader accepts, which the tests then spoil in one place. They find
// their spot by its exact text, such as "[ 56 " for the stream's count, so a change to the sample
// stream or the patterns has to be followed there.
std::string FsiFile() {
  ConfigText t;
  t.Line(san::ConfigFileHeader(true, 0));
  const std::vector<uint8_t> stream = SampleStream();
  san::WriteHexSection(t, common::Printf(" %s   [ %d %s ]", "BeginNewHexConfig", int(stream.size()), "ValidBytes"),
                       "EndNewHexConfig", stream);
  san::WriteHexSection(t, " BeginNewHexLunmap", "EndNewHexLunmap", Pattern(4608, 1));
  san::WriteHexSection(t, " BeginHexControllerParameters", "EndHexControllerParameters", Pattern(128, 9));
  return t.Text();
}

// The old format gives no byte count with its image, so the length alone can show whether the
// image fits the controller's family.
std::string OldFile(size_t image_length) {
  ConfigText t;
  t.Line(san::ConfigFileHeader(false, 0));
  san::WriteHexSection(t, " BeginHexConfig", "EndHexConfig", Pattern(image_length, 3));
  san::WriteHexSection(t, " BeginHexLunmap", "EndHexLunmap", Pattern(4608, 1));
  san::WriteHexSection(t, " BeginHexEssentialConfigInfo", "EndHexEssentialConfigInfo", Pattern(3068, 5));
  return t.Text();
}

// Changes the first match only. The assertion fails the test when the text is not found, so a case
// cannot quietly run on an unchanged file; it leaves this function but not the calling test.
void Replace(std::string &text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}
void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, or the loop would not end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

class UcfReader : public ::testing::Test {
protected:
  // Starts as a new-interface connection, which takes the FSI format; the test of old files
  // switches m_NewInterface off.
  UcfReader() {
    context.interaction = &ui;
    link.m_NewInterface = 1;
    link.m_Family = 4;
  }
  // Reads text as the file's content.
  int Read(const std::string &text) {
    // A temporary file is opened in binary mode, so the line ends reach the reader as written. It
    // is handed over standing at its end, and the reader has to go back to the start itself.
    std::FILE *file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    const int result = san::ReadConfigurationFile(link, engine, 0, file);
    // Has to be asked before the file is closed; it shows where the reader left the file for
    // whoever reads it next.
    position = std::ftell(file);
    std::fclose(file);
    return result;
  }

  plat::ScriptedInteraction ui; // whatever the unconnected link says
  san::ClientContext context;
  // The order of these members matters: link is built from context, port from link and engine from
  // port, and they are destroyed in reverse.
  san::CServerConnection link{context};
  san::ConnectionPort port{link};
  san::ConfigEngine engine{port};
  long position = -1;
};

TEST_F(UcfReader, AcceptsTheWrittenFormatAndItsLiberties) {
  struct Case {
    const char *name;
    std::function<void(std::string &)> change;
  } cases[] = {
      {"as written", [](std::string &) {}},
      {"words in any case",
       [](std::string &t) {
         Replace(t, "ZudaviduManager", "zudavidumanager");
         Replace(t, "FSIConfig", "fsiconfig");
         Replace(t, "BeginNewHexConfig", "BEGINNEWHEXCONFIG");
         Replace(t, "EndNewHexLunmap", "endnewhexlunmap");
       }},
      {"comments and blank lines",
       [](std::string &t) {
         // Puts a comment line, an empty line and one of blanks and a tab between two sections;
         // the next change adds a comment behind a word on the same line.
         Replace(t, " BeginNewHexConfig", "# saved for the tests\r\n\r\n  \t\r\n BeginNewHexConfig");
         Replace(t, " BeginNewHexLunmap", "\r\n\r\n BeginNewHexLunmap # the map follows");
       }},
      {"LF-only lines", [](std::string &t) { ReplaceAll(t, "\r\n", "\n"); }},
      {"CR-only lines", [](std::string &t) { ReplaceAll(t, "\r\n", "\r"); }},
      {"a token's line breaks", [](std::string &t) { Replace(t, " BeginNewHexLunmap\r\n\t01", " BeginNewHexLunmap 01"); }},
  };
  const std::vector<uint8_t> stream = SampleStream();
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string text = FsiFile();
    k.change(text);
    // Emptied for each case, so that bytes left by the case before cannot pass for the ones just
    // read.
    engine.FileBuffers() = san::ConfigFileBuffers{};
    link.m_LogicalDriveCount = 3;
    ASSERT_EQ(Read(text), 0);
    const san::ConfigFileBuffers &b = engine.FileBuffers();
    EXPECT_EQ(b.FileConfigLength, stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), b.FileConfigData.begin()));
    const std::vector<uint8_t> map = Pattern(4608, 1), params = Pattern(128, 9);
    EXPECT_TRUE(std::equal(map.begin(), map.end(), engine.LunMapState().WorkingLunMap.begin()));
    EXPECT_TRUE(std::equal(params.begin(), params.end(), b.FileParamBlock.begin()));
    EXPECT_EQ(link.m_LogicalDriveCount, 0u) << "the connection's tables are cleared";
  }
}

TEST_F(UcfReader, HexBytesOfOneOrTwoDigitsOnly) {
  std::string text = FsiFile();
  // Three tokens are replaced by three, so the map still has its 4608 bytes and the single digit A
  // must count as the byte 0A.
  Replace(text, " BeginNewHexLunmap\r\n\t01 08 0F", " BeginNewHexLunmap\r\n\tA FF 0F");
  ASSERT_EQ(Read(text), 0);
  const auto &map = engine.LunMapState().WorkingLunMap;
  EXPECT_EQ(map[0], 0x0A);
  EXPECT_EQ(map[1], 0xFF);
  // A longer token is no byte: taking it modulo 256 would apply a wrong map.
  for (const char *token : {"1FF", "1e308"}) {
    std::string wide = FsiFile();
    // The number of tokens stays right, so the width is the one thing wrong. 1FF is 511 and would
    // wrap to FF; 1e308 is made of hex digits but could also be read as a floating-point number.
    Replace(wide, " BeginNewHexLunmap\r\n\t01", std::string(" BeginNewHexLunmap\r\n\t") + token);
    EXPECT_EQ(Read(wide), -1) << token;
  }
}

TEST_F(UcfReader, AShortLunMapRefusesTheFile) {
  // A missing line would shift every later host's LUNs.
  std::string text = FsiFile();
  // 20 is the length of the searched text, one space, the 17 letters of the word and CR LF, so
  // begin stands on the first row's tab.
  const size_t begin = text.find(" BeginNewHexLunmap\r\n") + 20;
  // A row without its line end has 1 tab, 32 digits and 15 spaces, 48 characters in all. The end
  // word then follows on the same line, which is allowed, so the missing bytes are the reason for
  // the refusal.
  text.erase(begin + 48, text.find(" EndNewHexLunmap") - begin - 48); // the first line's 16 bytes are left
  EXPECT_EQ(Read(text), -1);
}

TEST_F(UcfReader, AHeaderlessFileIsLeftToTheOlderReaderRewound) {
  // The result 1 means that the file is not in this format, as opposed to 0 for read and -1 for
  // refused. The position must be back at 0 so that the older reader sees the file from its first
  // line.
  EXPECT_EQ(Read("# an older configuration file\r\nStripeSize 64\r\n"), 1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(Read(""), 1);
}

TEST_F(UcfReader, RefusesEveryOtherFaultAndKeepsWhatItHad) {
  struct Case {
    const char *name;
    std::function<void(std::string &)> change;
  } cases[] = {
      {"the other mode's word", [](std::string &t) { Replace(t, "FSIConfig", "NonFSIConfig"); }},
      {"no time", [](std::string &t) { Replace(t, ":", " "); }},
      {"a count of 16,229", [](std::string &t) { Replace(t, "[ 56 ", "[ 16229 "); }},
      {"a count of 16,385", [](std::string &t) { Replace(t, "[ 56 ", "[ 16385 "); }},
      {"a count of 2^32 + 1", [](std::string &t) { Replace(t, "[ 56 ", "[ 4294967297 "); }},
      {"fewer bytes than the count", [](std::string &t) { Replace(t, "[ 56 ", "[ 64 "); }},
      {"more bytes than the count", [](std::string &t) { Replace(t, "[ 56 ", "[ 48 "); }},
      {"a record cut inside the count",
       [](std::string &t) {
         // The count and the bytes agree at 24, so the refusal must come from the records
         // themselves: 16 bytes of device record and then 8 bytes of a logical drive that needs
         // 40.
         Replace(t, "[ 56 ", "[ 24 ");
         const size_t begin = t.find("\t", t.find("ValidBytes"));
         const size_t end = t.find(" EndNewHexConfig");
         t.replace(begin, end - begin, "\t0F 01 00 C0 00 00 40 00 00 00 00 00 00 00 00 00\r\n\t05 01 00 00 00 00 20 00\r\n");
       }},
      {"a LUN map of 4,609 bytes", [](std::string &t) { Replace(t, " EndNewHexLunmap", " 00 EndNewHexLunmap"); }},
      {"sections out of order",
       [](std::string &t) {
         // The map section is moved whole behind the parameters, so each section is intact and the
         // order alone is wrong.
         const size_t map = t.find(" BeginNewHexLunmap"), params = t.find(" BeginHexControllerParameters");
         const std::string lun_section = t.substr(map, params - map);
         t.erase(map, params - map);
         t += lun_section;
       }},
      {"a stray character", [](std::string &t) { Replace(t, " EndNewHexConfig", " @ EndNewHexConfig"); }},
      {"another end word", [](std::string &t) { Replace(t, " EndNewHexConfig", " EndHexConfig"); }},
      {"a truncated file", [](std::string &t) { t.erase(t.find(" EndHexControllerParameters")); }},
      {"a line of 256 characters",
       [](std::string &t) { Replace(t, " BeginNewHexLunmap", "#" + std::string(255, '-') + "\r\n BeginNewHexLunmap"); }},
      {"a header line of 256 characters", [](std::string &t) { t.insert(0, std::string(256, ' ')); }},
      {"a short parameter section of an unreachable controller",
       [](std::string &t) {
         // Removes the last of the eight rows and leaves 112 of the 128 parameter bytes.
         const size_t end = t.find(" EndHexControllerParameters"), last_line = t.rfind("\t", end);
         t.erase(last_line, end - last_line);
       }},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string text = FsiFile();
    k.change(text);
    // Marker values that the file cannot produce: its stream has 56 bytes and its map begins with
    // 01. If 777 or 0xEE is gone after the read, a refused file has written into the engine.
    engine.FileBuffers().FileConfigLength = 777;
    engine.LunMapState().WorkingLunMap.fill(0xEE);
    link.m_LogicalDriveCount = 3;
    // The result must be -1 and not 1 even where the header itself is spoiled, so such a file is
    // not passed on to the older reader.
    EXPECT_EQ(Read(text), -1);
    EXPECT_EQ(engine.FileBuffers().FileConfigLength, 777u);
    EXPECT_EQ(engine.LunMapState().WorkingLunMap[0], 0xEE);
    EXPECT_EQ(link.m_LogicalDriveCount, 3u);
  }
  // The 255 characters a line may have are accepted.
  std::string text = FsiFile();
  // The # and 254 dashes make 255 characters, not counting CR LF; the refused case above has one
  // dash more.
  Replace(text, " BeginNewHexLunmap", "#" + std::string(254, '-') + "\r\n BeginNewHexLunmap");
  EXPECT_EQ(Read(text), 0);
}

TEST_F(UcfReader, OldFilesNeedTheirFamilysImageAndTheLunMap) {
  link.m_NewInterface = 0;
  // Family 2 takes the image of 4468 bytes; family 0 is held to the same 4660 bytes as family 3.
  for (int family : {2, 3, 0}) {
    SCOPED_TRACE(family);
    link.m_Family = family;
    const size_t length = family == 2 ? 4468 : 4660;
    ASSERT_EQ(Read(OldFile(length)), 0);
    EXPECT_EQ(engine.FileBuffers().FileConfigLength, length);
    const std::vector<uint8_t> image = Pattern(length, 3);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), engine.FileBuffers().FileConfigData.begin()));
    EXPECT_EQ(Read(OldFile(family == 2 ? 4660 : 4468)), -1) << "another family's image";
    std::string text = OldFile(length);
    // Cuts from the map to the end of the file, so the section behind it goes too and the image is
    // all that remains.
    text.erase(text.find(" BeginHexLunmap"));
    EXPECT_EQ(Read(text), -1) << "no LUN map";
  }
  // The reverse of the wrong mode word above: a file that is sound in itself is refused because
  // the connection uses the old interface.
  EXPECT_EQ(Read(FsiFile()), -1);
}

} // namespace
} // namespace filestest
