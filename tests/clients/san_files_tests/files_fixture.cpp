/*
 * Turns what a test caused into values it can compare. Journal lines become commands, and those
 * the list of sub-opcodes that change a controller; a saved file's hex section becomes bytes;
 * requests through admin fetch what the controller holds now. These readers use EXPECT_, as
 * gtest's ASSERT_ needs a void function, so a value comes back even after a failure.
 */
#include "tests/clients/san_files_tests/files_fixture.h"

#include <algorithm>
#include <cstdio>

#include "clients/san/link/lun_map.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace filestest {

std::vector<ConfigFiles::Command> ConfigFiles::Commands(size_t from) {
  std::vector<Command> out;
  for (const std::string &line : JournalSince(from)) {
    Command c;
    unsigned b1 = 0;
    auto &b = c.bytes;
    // All ten fields must parse: CDB byte 0 is the wrapper, byte 1 is read and dropped, byte 2 is
    // the code, and bytes 3-9 fill b.
    if (std::sscanf(line.c_str(), "cdb %x %x %x %x %x %x %x %x %x %x", &c.wrapper, &b1, &c.code, &b[0], &b[1], &b[2],
                    &b[3], &b[4], &b[5], &b[6]) == 10 &&
        (c.wrapper == 0x22 || c.wrapper == 0x20))
      out.push_back(c);
  }
  return out;
}

std::vector<unsigned> ConfigFiles::Writes(const std::vector<Command> &commands) {
  std::vector<unsigned> out;
  for (const Command &c : commands)
    if (c.wrapper == 0x22 && (c.code == 202 || c.code == 212 || c.code == 192 || c.code == 209 || c.code == 144))
      out.push_back(c.code);
  return out;
}

std::vector<uint8_t> ConfigFiles::SectionBytes(const std::string &text, const std::string &begin, size_t *lines) {
  std::vector<uint8_t> bytes;
  size_t at = text.find("\r\n " + begin);
  if (lines) *lines = 0;
  if (at == std::string::npos) return bytes;
  at = text.find("\r\n", at + 2) + 2;
  while (at < text.size() && text[at] == '\t') {
    const size_t end = text.find("\r\n", at);
    // A byte takes three characters, a separator and two hex digits: for a tab and then "0a 1b", i
    // is 0 and 3, giving 0x0a and 0x1b.
    for (size_t i = at; i + 2 < end + 1; i += 3) bytes.push_back(uint8_t(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
    if (lines) ++*lines;
    at = end + 2;
  }
  return bytes;
}

std::vector<uint8_t> ConfigFiles::GroupStream() {
  std::vector<uint8_t> record(4 + 12288);
  EXPECT_EQ(admin.GetGroupConfInfo(0, record), 0);
  // The reply's count is capped at the room behind the four leading bytes, so the copy stays
  // inside record.
  const size_t moved = std::min<size_t>(proto::get_u32le(&admin.m_Buffer[96]), 12288);
  return {record.begin() + 4, record.begin() + 4 + ptrdiff_t(moved)};
}

san::LunMapImage ConfigFiles::LunMap() {
  san::LunMapImage map{};
  EXPECT_EQ(san::TransferLunMap(admin, san::kLunMapRead, map, san::kWizardNone), 1);
  return map;
}

std::vector<uint8_t> ConfigFiles::Parameters() {
  EXPECT_EQ(admin.GetControllerParameter(context.current_controller), 0);
  return {&admin.m_Buffer[proto::kNcmdData], &admin.m_Buffer[proto::kNcmdData + 128]};
}

std::vector<uint8_t> ConfigFiles::Image(size_t length) {
  std::vector<uint8_t> image(length);
  EXPECT_EQ(admin.SendQrcCmd(97, context.current_controller, length == 4660 ? 1 : 0, 0, 0, 0, image), 0);
  return image;
}

} // namespace filestest
