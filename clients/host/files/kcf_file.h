// The configuration text file (".kcf"): the writer that saves the current
// controller's configuration and controller parameters, the reader that
// rebuilds the connection's tables and the working editor from a file, and
// the applier that writes what the reader built to the controller.
//
// Every line the writer emits ends with the bytes CR LF CR (what a text
// stream once made of "\n\r"); the reader ends a line at CR or LF, so
// files with bare LF line ends read too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "clients/host/engine/config_editor.h"
#include "clients/host/link/link_texts.h"

namespace host {

inline constexpr size_t kKcfPhysicalEntries = 256;
inline constexpr size_t kKcfIntermediateEntries = 16;
inline constexpr size_t kKcfIntermediateMembers = 16;
inline constexpr size_t kKcfParameterBlock = 128;
inline constexpr uint32_t kKcfVersion = 0x200; // "KCFVERSION=2.00;"
inline constexpr const char *kKcfApplyFailed = texts::kCreateConfigurationFailed;

struct KcfPhysicalEntry {
  uint32_t number = 0;
  uint32_t channel = 0;
  uint32_t target = 0;
  uint32_t size = 0; // blocks
  uint32_t state = 0;
  uint32_t speed = 0; // MHz, 0 asynchronous
  uint32_t width = 0; // bits
  uint32_t tag = 0;
};

struct KcfIntermediateMember {
  uint32_t start = 0; // blocks
  uint32_t size = 0;  // blocks
  uint32_t device = 0; // the member's physical file number
};

struct KcfIntermediateEntry {
  uint32_t number = 0;
  uint32_t array = 0; // drive-group index
  uint32_t raid = 0;
  uint32_t write_through = 0;
  uint32_t stripe_kb = 0;
  uint32_t size = 0;  // blocks (the writer keeps MB)
  uint32_t start = 0; // the writer's key: the first member's start
  uint32_t member_count = 0;
  std::array<KcfIntermediateMember, kKcfIntermediateMembers> members{};
};

// The file-side tables the writer and the reader keep.
struct KcfTables {
  uint32_t physical_count = 0;
  std::array<KcfPhysicalEntry, kKcfPhysicalEntries> physical{};
  uint32_t intermediate_count = 0;
  std::array<KcfIntermediateEntry, kKcfIntermediateEntries> intermediate{};
  std::array<uint8_t, kKcfParameterBlock> parameters{};
  uint32_t version = 0; // major x 256 + minor, 0 without a version line
  // A "BeginHexConfig" block's bytes (at most one configuration image).
  uint32_t image_bytes = 0;
  std::array<uint8_t, 3784> image{};
};

// "ASYNC" for 0, else the rate and "MHz".
std::string FormatTransferSpeed(int mhz);

// The outcome of an old parameter-block read or write: the request's
// failure, else the controller's status in the reply (0 done).
int OldBlockStatus(const CServerConnection &connection, int result);

// What the file's operations work with: the editor surroundings, the
// displayed editor (the writer reads its dedicated spares) and the working
// copy (the reader rebuilds it).
struct KcfSurroundings {
  EditorSurroundings editor;
  const CConfigEditor *displayed = nullptr;
  CConfigEditor *working = nullptr;
};

class KcfFile {
public:
  explicit KcfFile(const KcfSurroundings &s) : s_(s) {}

  // The whole file for the current controller into out. Returns the count
  // of elements left out because a request failed or a table was full (0
  // = complete); what depends on a left-out element is left out with it.
  // Sets the connection's group count to 1 on the old interface.
  int SaveConfigurationFile(std::string &out);
  // Parses a whole file: 0 when "End" was reached and everything before
  // it was valid and within the limits, -1 otherwise. The tables and the
  // working editor keep what was read in both cases.
  int ReadConfigurationFile(std::string_view file);
  // True when every member extent of the logical drives the last read
  // built lies inside its drive of the controller view's device table and
  // shares no block with another extent on that drive.
  bool FitsTheDrives() const;
  // Writes what the last successful read built: 0, or the first failing
  // request's status (the lock is released either way); -1 when the lock
  // is refused (nothing written). New interface: extents that fail
  // FitsTheDrives, or groups the controller holds that cannot be read
  // back, stop it before anything is written; when a group is refused
  // after the clear, the groups read before go back, and the message says
  // whether they did.
  int ApplyConfigurationFile();

  const KcfTables &Tables() const { return t_; }

private:
  KcfSurroundings s_;
  KcfTables t_;
};

} // namespace host
