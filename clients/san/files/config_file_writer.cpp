/*
 * Builds the text of a configuration file: a header line, then hexadecimal dumps of what the
 * controller returns for its configuration, its LUN map and a third block that depends on the
 * interface. WriteConfigurationHex picks one of two section sets by the connection's
 * m_NewInterface. Each set reads one item, dumps it through WriteHexSection and only then raises
 * the matching flag in HexSections, so a failed read costs that section alone and the next one is
 * still tried.
 */
#include "clients/san/files/config_file_writer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "clients/common/engine/text_printf.h"
#include "clients/san/events/alert_text.h"
#include "clients/san/link/config_stream.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

constexpr size_t kBytesPerLine = 16;
constexpr uint8_t kOpReadImage = 97, kOpEssentialInfo = 103;
constexpr size_t kTransferLength = 96; // the pass-through reply's transfer length

void FsiSections(CServerConnection &c, ConfigEngine &engine, uint8_t controller, HexSections &done,
                 ConfigText &out) {
  // Four bytes precede the stream in the record, so the buffer holds 4 + 12,288 = 12,292 bytes and
  // the stream starts at offset 4.
  std::vector<uint8_t> record(4 + kGroupStreamLimit);
  if (c.GetGroupConfInfo(0, record) == 0) {
    // The stream is what the controller transferred, at most 12,288 bytes.
    const size_t moved = std::min<size_t>(proto::get_u32le(&c.m_Buffer[kTransferLength]), kGroupStreamLimit);
    const std::span<const uint8_t> stream(record.data() + 4, moved);
    // Only this prefix of the stream is dumped. The same count stands in the begin line and goes
    // back to the caller, so the three must keep coming from one value.
    done.valid_bytes = stream::ValidLength(stream);
    WriteHexSection(out, common::Printf(" %s   [ %d %s ]", "BeginNewHexConfig", int(done.valid_bytes), "ValidBytes"),
                    "EndNewHexConfig", stream.first(done.valid_bytes));
    done.configuration = true;
  }
  // The map read for the file is the controller's: the wizard's working
  // map stays as the pages left it.
  auto map = std::make_unique<LunMapImage>();
  if (TransferLunMap(c, kLunMapRead, *map, engine.Wizard().wizard_mode)) {
    WriteHexSection(out, " BeginNewHexLunmap", "EndNewHexLunmap", *map);
    done.lun_map = true;
  }
  if (c.GetControllerParameter(controller) == 0) {
    WriteHexSection(out, " BeginHexControllerParameters", "EndHexControllerParameters",
                    std::span<const uint8_t>(&c.m_Buffer[proto::kNcmdData], kParamBlockSize));
    done.last = true;
  }
}

void OldSections(CServerConnection &c, ConfigEngine &engine, uint8_t controller, HexSections &done,
                 ConfigText &out) {
  // The image of the controller saved, whatever controller a configuration
  // session last worked on.
  std::vector<uint8_t> image(ConfigImageLength(c.m_Family));
  // Splits the families as ConfigImageLength does: family 2 sends 0 with a 4468-byte buffer, any
  // other family sends 1 with 4660 bytes.
  const uint8_t family_flag = c.m_Family == 2 ? 0 : 1;
  if (c.SendQrcCmd(kOpReadImage, controller, family_flag, 0, 0, 0, image) == 0) {
    WriteHexSection(out, " BeginHexConfig", "EndHexConfig", image);
    done.configuration = true;
  }
  auto map = std::make_unique<LunMapImage>();
  if (TransferLunMap(c, kLunMapRead, *map, engine.Wizard().wizard_mode)) {
    WriteHexSection(out, " BeginHexLunmap", "EndHexLunmap", *map);
    done.lun_map = true;
  }
  std::vector<uint8_t> essential(kEssentialInfoSize);
  // A failure here does not make the file unusable for a restore: Restorable(false) does not ask
  // for this section.
  if (c.SendQrcCmd(kOpEssentialInfo, controller, 0, 0, 0, 0, essential) == 0) {
    WriteHexSection(out, " BeginHexEssentialConfigInfo", "EndHexEssentialConfigInfo", essential);
    done.last = true;
  }
}

} // namespace

std::string ConfigFileHeader(bool fsi, int64_t wall_seconds) {
  return std::string(kUcfHeaderWord) + " " + (fsi ? kFsiModeWord : kOldModeWord) + " " + FormatTimeStamp(wall_seconds);
}

void WriteHexSection(ConfigText &out, const std::string &begin_line, const char *end_word,
                     std::span<const uint8_t> bytes) {
  out.Line(begin_line);
  // The last line may be short: 3068 bytes give 191 full lines and one of 12 bytes. Empty input
  // leaves just the begin and end lines.
  for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    std::string line;
    for (size_t i = at; i < std::min(at + kBytesPerLine, bytes.size()); ++i)
      line += common::Printf("%c%02X", i == at ? '\t' : ' ', bytes[i]);
    out.Line(line);
  }
  out.Line(std::string(" ") + end_word);
}

HexSections WriteConfigurationHex(CServerConnection &c, ConfigEngine &engine, uint8_t controller, ConfigText &out) {
  HexSections done;
  if (c.m_NewInterface) FsiSections(c, engine, controller, done, out);
  else OldSections(c, engine, controller, done, out);
  return done;
}

} // namespace san
