/*
 * Takes a configuration file from text to controller in two stages, with room between them for the
 * user's consent. Reading parses the file into a private FileContent and moves it into the
 * engine's file buffers, working LUN map and cleared connection tables only after the whole file
 * has passed. The fit check and the apply then work from those engine buffers, never from the
 * file, so a successful read has to come first. The connection's m_Buffer carries the parameter
 * block both ways.
 */
#include "clients/san/files/config_file_reader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>

#include "clients/common/engine/config_snapshot.h"
#include "clients/san/files/config_file_writer.h"
#include "clients/san/link/config_stream.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/config_images.h"
#include "clients/san/engine/model_walk.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/files/ucf_tokenizer.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// The bound itself is accepted: firmware number 787 goes on to the image write, 786 gets the
// incompatible box and nothing is sent.
constexpr int kFirstImageFirmware = 787;
constexpr char kCreateFailed[] = "Error in creating the new configuration.\nConfiguration save cannot be completed.";
constexpr char kIncompatible[] = "This file is incompatible with the current controller hardware. The file can be "
                                 "edited and saved, but configuration can not be applied to the selected controller.";

// What a file holds, read apart from the engine until the whole file passed.
struct FileContent {
  ConfigFileBuffers buffers;
  LunMapImage lun_map{};
};

// Works in one forward pass: each helper consumes a token, so the order of the operands in the
// conditions below is the grammar and can't be rearranged.
class Reader {
public:
  explicit Reader(std::FILE *file) : t_(file) {}

  // 1 no header word; -1 a fault; 0 read (params_read: bytes of the
  // parameter section).
  int Read(bool fsi, int family, FileContent &content, size_t &params_read) {
    t_.Reset();
    if (t_.Next(UcfMode::Decimal) != UcfTokenKind::Word || !t_.Is(kUcfHeaderWord)) {
      // An overlong line is a fault rather than result 1, because 1 makes OpenFrom hand the file
      // to the older text format.
      if (t_.LineTooLong()) return -1;
      t_.Reset();
      return 1;
    }
    // The mode word must match the current controller's mode, so a file saved in one mode gives -1
    // in the other.
    if (!Word(fsi ? kFsiModeWord : kOldModeWord) || !DateAndTime()) return -1;
    ConfigFileBuffers &b = content.buffers;
    if (fsi) {
      if (!Word("BeginNewHexConfig") || !Is(UcfTokenKind::OpenBracket) ||
          t_.Next(UcfMode::Decimal) != UcfTokenKind::Decimal)
        return -1;
      const std::optional<uint32_t> n = t_.Number();
      // A create request carries no more than this; the stream must fill
      // the count with whole records.
      if (!n || *n > kMaxFileStream || !Word("ValidBytes") || !Is(UcfTokenKind::CloseBracket)) return -1;
      // The span below takes n as its length unchecked, so the limit test (16384 - 156 = 16228)
      // has to stay ahead of it.
      b.FileConfigLength = *n;
      const std::span<uint8_t> stream(b.FileConfigData.data(), *n);
      // The declared count must match exactly. With n = 4, three bytes return 3 and a fifth byte
      // returns -1, and both refuse the file.
      if (HexBytes(stream, "EndNewHexConfig") != int(*n) || stream::ValidLength(stream) != *n) return -1;
      // The map whole: a missing or extra line would shift every later host's LUNs.
      if (!Word("BeginNewHexLunmap") || HexBytes(content.lun_map, "EndNewHexLunmap") != int(content.lun_map.size()))
        return -1;
      if (!Word("BeginHexControllerParameters")) return -1;
      // Unlike the other sections this one may be short, so only -1 is refused and the count goes
      // out for ReadConfigurationFile to fill the rest.
      const int params = HexBytes(b.FileParamBlock, "EndHexControllerParameters");
      if (params < 0) return -1;
      params_read = size_t(params);
    } else {
      // The file states no length in this mode; it comes from the controller's family. A 4468-byte
      // image read where 4660 bytes are expected returns 4468 and is refused.
      b.FileConfigLength = uint32_t(ConfigImageLength(family));
      const std::span<uint8_t> image(b.FileConfigData.data(), b.FileConfigLength);
      if (!Word("BeginHexConfig") || HexBytes(image, "EndHexConfig") != int(image.size())) return -1;
      if (!Word("BeginHexLunmap") || HexBytes(content.lun_map, "EndHexLunmap") != int(content.lun_map.size()))
        return -1;
    }
    return 0;
  }

private:
  bool Is(UcfTokenKind kind) { return t_.Next(UcfMode::Decimal) == kind; }
  bool Word(const char *word) { return t_.Next(UcfMode::Decimal) == UcfTokenKind::Word && t_.Is(word); }
  bool DateAndTime() {
    using K = UcfTokenKind;
    // Only the shape is checked, not the ranges of the numbers, and the values are dropped.
    static constexpr K kDateTime[] = {K::Decimal, K::Slash, K::Decimal, K::Slash, K::Decimal,
                                      K::Decimal, K::Colon, K::Decimal, K::Colon, K::Decimal};
    return std::all_of(std::begin(kDateTime), std::end(kDateTime), [&](K kind) { return Is(kind); });
  }
  // ReadUcfHexBytes: the bytes up to the end word, at most buffer's size,
  // each a token of one or two hex digits. Their count, or -1.
  int HexBytes(std::span<uint8_t> buffer, const char *end_word) {
    for (size_t i = 0;; ++i) {
      const UcfTokenKind kind = t_.Next(UcfMode::Hex);
      // Tested before the size limit, so that a completely filled buffer can still meet its end
      // word. Another section's end word gives -1.
      if (kind == UcfTokenKind::Word) return t_.Is(end_word) ? int(i) : -1;
      if (kind != UcfTokenKind::Hex || i >= buffer.size() || t_.Text().size() > 2) return -1;
      buffer[i] = t_.HexByte();
    }
  }

  UcfTokenizer t_;
};

void Box(CServerConnection &c, const std::string &text, plat::BoxIcon icon) {
  if (plat::Interaction *ui = c.Context().interaction) {
    plat::BoxRequest box;
    box.text = text;
    box.icon = icon;
    ui->ShowBox(box);
  }
}

} // namespace

// A stream or image that can't be decoded into extents counts as not fitting.
bool FileFitsController(const ConfigEngine &engine, bool fsi) {
  const ConfigFileBuffers &b = engine.FileBuffers();
  if (fsi) {
    const std::optional<std::vector<common::DriveExtent>> extents =
        stream::MemberExtents(std::span<const uint8_t>(b.FileConfigData.data(), b.FileConfigLength));
    return extents && engine.ExtentsFitDrives(*extents);
  }
  // Decoded into a scratch model, which leaves the engine's working model alone while the file may
  // still be refused.
  std::vector<uint8_t> image(b.FileConfigData.begin(), b.FileConfigData.begin() + b.FileConfigLength);
  auto model = std::make_unique<ConfigModel>();
  return ConvertConfigImage(*model, image, true, engine.Layout()) && engine.ExtentsFitDrives(ModelExtents(*model));
}

namespace {

void ClearTables(CServerConnection &c) {
  c.m_DiskArrayCount = 0;
  c.m_DiskArrays.fill(DiskArrayRecord{});
  c.m_GroupMapCount = 0;
  c.m_GroupMap.fill(GroupMapEntry{});
  c.m_LogicalDriveCount = 0;
  c.m_LogicalDrives.fill(LogicalDriveRecord{});
}

} // namespace

int ReadConfigurationFile(CServerConnection &c, ConfigEngine &engine, uint8_t controller, std::FILE *file) {
  const bool fsi = c.m_NewInterface != 0;
  auto content = std::make_unique<FileContent>();
  size_t params_read = 0;
  const int result = Reader(file).Read(fsi, c.m_Family, *content, params_read);
  if (result != 0) return result;
  ConfigFileBuffers &b = content->buffers;
  // For example, a section of 100 bytes in a block of 128 takes bytes 100 to 127 from the
  // controller.
  if (fsi && params_read < b.FileParamBlock.size()) {
    // A short parameter section keeps the controller's values for the rest.
    if (c.GetControllerParameter(controller) != 0) return -1;
    std::copy(&c.m_Buffer[proto::kNcmdData + params_read], &c.m_Buffer[proto::kNcmdData + b.FileParamBlock.size()],
              b.FileParamBlock.begin() + ptrdiff_t(params_read));
  }
  // The engine is first changed here, after the last return that can fail, so a refused file
  // leaves the previously loaded buffers in place.
  engine.FileBuffers() = b;
  engine.LunMapState().WorkingLunMap = content->lun_map;
  ClearTables(c);
  return 0;
}

void ApplyConfigurationFile(CServerConnection &c, ConfigEngine &engine, uint8_t controller) {
  const ConfigFileBuffers &b = engine.FileBuffers();
  LunMapImage &map = engine.LunMapState().WorkingLunMap;
  const int mode = engine.Wizard().wizard_mode;
  const uint8_t current = c.Context().current_controller.load();
  if (c.m_NewInterface) {
    // The tables are empty after the read, and so becomes the model's layout.
    c.BuildArrayLayout(engine.WorkingModel());
    // What the controller holds goes back when it refuses the file's
    // configuration after the clear.
    std::vector<std::vector<uint8_t>> groups;
    auto held_map = std::make_unique<LunMapImage>();
    bool map_held = false;
    common::SnapshotSteps steps;
    steps.take = [&] {
      // Checked again on the engine's buffers before the clear.
      if (!FileFitsController(engine, true)) return -2;
      if (const int result = c.ReadGroupStreams(controller, groups)) return result;
      // TransferLunMap returns nonzero for success, the reverse of the calls around it. A failed
      // read doesn't stop the write; it only leaves map_held false, and the write-back then skips
      // the map.
      map_held = TransferLunMap(c, kLunMapRead, *held_map, mode) != 0;
      return 0;
    };
    steps.apply = [&](bool &changed) {
      if (const int cleared = c.ClearConf()) return cleared;
      // Set only after the clear succeeded: a refused clear returns with the held configuration
      // still counted as unchanged.
      changed = true;
      TransferLunMap(c, kLunMapWrite, map, mode);
      // An empty stream: the cleared controller is the configuration saved.
      if (b.FileConfigLength == 0) return 0;
      return c.CreateNewConf(std::span<const uint8_t>(b.FileConfigData.data(), b.FileConfigLength));
    };
    steps.write_back = [&] {
      // In the apply's order: a map goes to a cleared controller.
      int result = c.ClearConf();
      if (result == 0 && map_held && TransferLunMap(c, kLunMapWrite, *held_map, mode) == 0) result = -1;
      // Groups go back in the order they were read, empty ones are skipped, and the first failure
      // stops the rest.
      for (const std::vector<uint8_t> &group : groups)
        if (result == 0 && !group.empty()) result = c.CreateNewConf(group);
      return result;
    };
    const common::SnapshotWrite written = common::WriteOverSnapshot(steps);
    if (written.status != 0)
      return Box(c, common::WithRestoreNotice(kCreateFailed, written.restore), plat::BoxIcon::Error);
    // SetControllerParameter is passed no data, so the block has to be in m_Buffer just before the
    // call.
    std::copy(b.FileParamBlock.begin(), b.FileParamBlock.end(), &c.m_Buffer[proto::kNcmdData]);
    c.SetControllerParameter(controller);
    c.ResetControllerTold(current);
    return;
  }
  if (c.m_FirmwareNumber < kFirstImageFirmware) return Box(c, kIncompatible, plat::BoxIcon::Warning);
  const size_t length = ConfigImageLength(c.m_Family);
  // The working model is another layout than the image: its logical
  // drives are cleared rather than overwritten.
  ConfigModel &model = engine.WorkingModel();
  model.logical_drive_count = 0;
  model.logical_drives.fill(ConfigLogicalDrive{});
  std::span<uint8_t> image = engine.GetConfigImageBuffer();
  // SendConfigImage gets only a length, so the bytes are placed in the engine's image buffer
  // first, cut to that buffer's size.
  std::copy_n(b.FileConfigData.begin(), std::min(length, image.size()), image.begin());
  // The map goes ahead of the image, and a failure here returns before the image is sent or the
  // controller reset.
  if (!TransferLunMap(c, kLunMapWrite, map, mode)) return Box(c, kCreateFailed, plat::BoxIcon::Error);
  if (engine.SendConfigImage(uint32_t(length), 0) != 0) return Box(c, kCreateFailed, plat::BoxIcon::Error);
  c.ResetControllerTold(current);
}

} // namespace san
