/*
 * Builds the controller, channel, target and logical-drive lists from either a live connection or
 * a saved trace, and turns the rows selected in them into device selectors and a description. Both
 * builders fill the controller rows and one presence grid per controller number, then share a
 * final step that selects the first controller row and derives the other lists. Those lists are
 * computed from the grids of the selected controllers, and targets also from the selected
 * channels, so a change upstream needs the lists below it rebuilt. The physical flag decides which
 * lists get a default selection and which ones a description reads.
 */
#include "clients/host/statistics/stat_device_lists.h"

#include <algorithm>
#include <cstdio>

#include "clients/host/link/server_connection.h"
#include "clients/host/statistics/history_file.h"
#include "clients/host/statistics/trace_records.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

namespace {

// Controller report (GetControllerInfoNew) bytes, header included.
constexpr size_t kReportDrives = 26, kReportChannels = 36, kReportTargets = 38, kReportModel = 144;
constexpr size_t kModelLength = 16;
// Physical device record (GetPhysDeviceInfo): 0 when a device is there.
constexpr size_t kDeviceAbsent = 16;
// GetLogDevInfoValid data: the number of the drive found.
constexpr size_t kValidDriveNumber = 12;
// Trace header records (type 10 controller, type 11 device).
constexpr size_t kCtlNumber = 4, kCtlDrives = 14, kCtlChannels = 28, kCtlTargets = 30, kCtlName = 112;
constexpr size_t kDevController = 4, kDevChannel = 5, kDevTarget = 6, kDevAbsent = 12;
constexpr size_t kScanBlock = 16384;

// Text up to a NUL within at most length bytes.
std::string BoundedText(const uint8_t *p, size_t length) {
  // The length bound matters when the field is full and holds no NUL.
  size_t n = 0;
  while (n < length && p[n]) ++n;
  return std::string(reinterpret_cast<const char *>(p), n);
}

std::string ControllerRow(int number, const std::string &name) {
  char head[16];
  std::snprintf(head, sizeof head, "%d:", number);
  return head + name;
}

// "Ctl*", or "Ctl0+Ctl1": a part of a description.
std::string DescribePart(const char *prefix, const std::vector<uint8_t> &codes, uint8_t allCode) {
  if (codes.size() == 1 && codes[0] == allCode) return std::string(prefix) + "*";
  std::string text;
  for (size_t i = 0; i < codes.size(); ++i) text += (i ? "+" : "") + std::string(prefix) + std::to_string(codes[i]);
  return text;
}

} // namespace

// The counts are kept as reported, even above kChannelLimit or kTargetLimit; the loops that ask
// for devices or build rows apply those limits.
void DevicePresenceGrid::Init(uint8_t channelCount, uint8_t targetCount, uint8_t driveCount) {
  channels = channelCount;
  targets = targetCount;
  drives = driveCount;
  driveMask = 0;
  made = true;
  present.assign(size_t(channels) * targets, 0);
}

bool DevicePresenceGrid::Present(int channel, int target) const {
  if (channel < 0 || channel >= channels || target < 0 || target >= targets) return false;
  // Row-major by channel: with 16 targets per channel, channel 1 target 3 is element 19.
  // SetPresent must use the same formula.
  return present[size_t(channel) * targets + size_t(target)] != 0;
}

void DevicePresenceGrid::SetPresent(int channel, int target, bool value) {
  if (channel < 0 || channel >= channels || target < 0 || target >= targets) return;
  present[size_t(channel) * targets + size_t(target)] = value ? 1 : 0;
}

void SelectionList::Clear() {
  rows.clear();
  selected.clear();
}

void SelectionList::Add(std::string text, uint8_t code) { Insert(rows.size(), std::move(text), code); }

// The rows and selected vectors are parallel and must change together. The new row starts
// unselected, and flags after it move along with their rows; a position past the end appends.
void SelectionList::Insert(size_t at, std::string text, uint8_t code) {
  at = std::min(at, rows.size());
  rows.insert(rows.begin() + long(at), Row{std::move(text), code});
  selected.insert(selected.begin() + long(at), false);
}

void SelectionList::Remove(size_t at) {
  if (at >= rows.size()) return;
  rows.erase(rows.begin() + long(at));
  selected.erase(selected.begin() + long(at));
}

// The old selection is dropped even when the row does not exist, so calling this with 0 on an
// empty list is harmless.
void SelectionList::SelectOnly(size_t row) {
  ClearSelection();
  if (row < selected.size()) selected[row] = true;
}

void SelectionList::ClearSelection() { std::fill(selected.begin(), selected.end(), false); }

std::vector<uint8_t> SelectionList::SelectedCodes(uint8_t allCode) const {
  // A selected "All" row overrides individual rows selected with it, so callers recognise
  // "everything" as a single-element result. A list without an "All" row falls through to the
  // plain codes.
  if (!rows.empty() && selected[0] && rows[0].code == allCode) return {allCode};
  std::vector<uint8_t> codes;
  for (size_t i = 0; i < rows.size(); ++i)
    if (selected[i]) codes.push_back(rows[i].code);
  return codes;
}

bool StatDeviceLists::BuildLive(CServerConnection &link, const std::vector<ControllerListEntry> &entries,
                                bool validDrives) {
  controllers.Clear();
  // Resetting the grids clears their made flags, so a controller from the previous source cannot
  // pass for one described by this one.
  for (auto &grid : grids) grid = DevicePresenceGrid{};
  std::vector<uint8_t> numbers;
  // Filtering comes before the "All" decision, so only usable numbers count. Number 31 has to stay
  // out because it is the code of the "All" row.
  for (const ControllerListEntry &e : entries)
    if (e.controller <= kLastController) numbers.push_back(e.controller);
  controllerCount = int(numbers.size());
  if (numbers.size() > 1) controllers.Add("All", kAllControllers);
  for (const uint8_t i : numbers) {
    if (link.GetControllerInfoNew(i) != 0) return false;
    const auto &b = link.m_Buffer;
    // The name and counts are taken from the report before the device requests below, whose
    // answers are read from the same m_Buffer.
    controllers.Add(ControllerRow(i, BoundedText(&b[kReportModel], kModelLength)), i);
    DevicePresenceGrid &grid = grids[i];
    grid.Init(b[kReportChannels], b[kReportTargets], b[kReportDrives]);
    const int channelCount = std::min<int>(grid.channels, kChannelLimit);
    const int targetCount = std::min<int>(grid.targets, kTargetLimit);
    for (int c = 0; c < channelCount; ++c)
      for (int t = 0; t < targetCount; ++t)
        if (link.GetPhysDeviceInfo(i, uint8_t(c), uint8_t(t), 0) == 0)
          grid.SetPresent(c, t, link.m_Buffer[kDeviceAbsent] == 0);
    if (!validDrives) {
      // With 4 drives the mask is 15, bits 0 to 3. A count of 32 or more is handled apart because
      // shifting a 32-bit value by 32 is undefined.
      grid.driveMask = grid.drives >= 32 ? 0xFFFFFFFFu : (1u << grid.drives) - 1;
      continue;
    }
    int asked = 0;
    for (int n = 0; n < grid.drives; ++n) {
      link.m_Quiet = 1; // the walk ends at the first drive the firmware does not have
      // Each request starts just after the last drive found, so gaps in the numbering are skipped.
      // With drives 0, 2 and 5 the walk asks for 0, 1 and 3 and the mask becomes 37. The drive
      // count limits the number of requests.
      if (link.GetLogDevInfoValid(i, uint16_t(asked)) != 0) break;
      const int number = proto::get_u16le(&link.m_Buffer[proto::kNcmdData + kValidDriveNumber]);
      // A number below the one asked for would repeat ground already covered, and 32 or more would
      // not fit the mask.
      if (number < asked || number >= 32) break;
      grid.driveMask |= 1u << number;
      asked = number + 1;
    }
    // Both breaks of the walk arrive here too, so the flag does not stay set for the next
    // controller's report.
    link.m_Quiet = 0;
  }
  FinishBuild();
  return true;
}

void StatDeviceLists::BuildFromFile(const HistoryFile &history) {
  controllers.Clear();
  for (auto &grid : grids) grid = DevicePresenceGrid{};
  controllerCount = 0;
  // "All" goes in first because the sorted insertion below searches from the second row; it is
  // taken out at the end if just one controller turns up.
  controllers.Add("All", kAllControllers);
  std::vector<uint8_t> block(kScanBlock);
  bool header = false, done = false;
  for (uint64_t offset = 0; !done; offset += kScanBlock) {
    const size_t got = history.ReadAt(offset, block);
    if (got == 0) break;
    const TraceWalk walk = WalkTraceRecords(
        std::span<const uint8_t>(block.data(), got), {}, TracePages::Many, [&](const TraceRecord &record) {
          const uint8_t *r = record.bytes.data();
          switch (record.type) {
          case proto::perf::kHeader:
            header = true;
            break;
          case proto::perf::kTimeDelta:
          case 16:
            // Sets done and returns false, which ends both the record walk and the block loop.
            // Before a header record has been seen, these types are passed over.
            if (header) return !(done = true);
            break;
          case proto::perf::kController: {
            const uint8_t n = r[kCtlNumber];
            if (!header || n > kLastController) break;
            // This is the highest number plus one, so controllers 0 and 2 give 3.
            controllerCount = std::max(controllerCount, n + 1);
            // Finds the place that keeps rows in number order: with "All", 0 and 2 present,
            // controller 1 goes in at index 2. The search must skip "All", whose code 31 would
            // match every n.
            auto at = std::find_if(controllers.rows.begin() + 1, controllers.rows.end(),
                                   [&](const SelectionList::Row &row) { return row.code >= n; });
            // The first record for a controller wins; a later one would otherwise add a second row
            // and wipe the presence already gathered.
            if (at != controllers.rows.end() && at->code == n) break;
            controllers.Insert(size_t(at - controllers.rows.begin()), ControllerRow(n, BoundedText(r + kCtlName, record.bytes.size() - kCtlName)), n);
            grids[n].Init(r[kCtlChannels], r[kCtlTargets], r[kCtlDrives]);
            grids[n].driveMask = grids[n].drives >= 32 ? 0xFFFFFFFFu : (1u << grids[n].drives) - 1;
            break;
          }
          case proto::perf::kPhysDev: {
            const uint8_t n = r[kDevController];
            // The number is a raw byte, so it is checked against the array size before indexing.
            // The made test relies on a controller's record coming before those of its devices.
            if (header && n < kGrids && grids[n].made) grids[n].SetPresent(r[kDevChannel], r[kDevTarget], r[kDevAbsent] == 0);
            break;
          }
          default:
            break;
          }
          return true;
        });
    // A record cut by the end of what was read: the file ends there.
    if (got < kScanBlock || walk.pos < got) break;
  }
  // Two rows mean "All" plus a single controller, where "All" would add nothing.
  if (controllers.rows.size() == 2) controllers.Remove(0);
  FinishBuild();
}

void StatDeviceLists::FinishBuild() {
  // The controller row must be selected first, since both builders below read that selection.
  controllers.SelectOnly(0);
  BuildChannelList();
  BuildLogicalDriveList();
}

// The pointers refer to elements of the grids member, so they must not outlive this object, and a
// new build changes what they show.
std::vector<const DevicePresenceGrid *> StatDeviceLists::SelectedGrids() const {
  std::vector<const DevicePresenceGrid *> out;
  const std::vector<uint8_t> codes = controllers.SelectedCodes(kAllControllers);
  const bool all = codes.size() == 1 && codes[0] == kAllControllers;
  for (size_t i = 0; i < controllers.rows.size(); ++i) {
    const uint8_t code = controllers.rows[i].code;
    // This also drops the "All" row itself: its code 31 is a valid index, but neither builder ever
    // initialises that grid.
    if (code >= kGrids || !grids[code].made) continue;
    if (all || std::find(codes.begin(), codes.end(), code) != codes.end()) out.push_back(&grids[code]);
  }
  return out;
}

void StatDeviceLists::BuildChannelList() {
  channels.Clear();
  int most = 0;
  for (const DevicePresenceGrid *g : SelectedGrids()) most = std::max<int>(most, g->channels);
  most = std::min(most, kChannelLimit);
  if (most > 1) channels.Add("All", kAllChannels);
  for (int c = 0; c < most; ++c) channels.Add(std::to_string(c), uint8_t(c));
  // For the logical type no channel is selected here, so the target list built next comes out
  // empty.
  if (physical) channels.SelectOnly(0);
  BuildTargetList();
}

void StatDeviceLists::BuildTargetList() {
  targets.Clear();
  const auto grids = SelectedGrids();
  const std::vector<uint8_t> chosen = channels.SelectedCodes(kAllChannels);
  const bool allChannels = chosen.size() == 1 && chosen[0] == kAllChannels;
  for (int t = 0; t < kTargetLimit; ++t) {
    bool present = false;
    // One match on any selected controller is enough. Each grid is searched only up to its own
    // channel count, as the channel rows follow the largest one.
    for (const DevicePresenceGrid *g : grids)
      for (int c = 0; c < g->channels && c < kChannelLimit && !present; ++c)
        if (allChannels || std::find(chosen.begin(), chosen.end(), uint8_t(c)) != chosen.end())
          present = g->Present(c, t);
    if (present) targets.Add(std::to_string(t), uint8_t(t));
  }
  if (targets.rows.size() >= 2) targets.Insert(0, "All", kAllTargets);
  if (physical) targets.SelectOnly(0);
}

void StatDeviceLists::BuildLogicalDriveList() {
  drives.Clear();
  int most = 0;
  uint32_t mask = 0;
  for (const DevicePresenceGrid *g : SelectedGrids()) {
    most = std::max<int>(most, g->drives);
    mask |= g->driveMask;
  }
  if (most > 1) drives.Add("All", kAllDrives);
  int added = 0;
  // Numbers come from the mask and the count only caps the rows: a controller with 3 drives and
  // mask 37 lists 0, 2 and 5.
  for (int n = 0; n < 32 && added < most; ++n)
    if (mask & (1u << n)) {
      drives.Add(std::to_string(n), uint8_t(n));
      ++added;
    }
  if (!physical) drives.SelectOnly(0);
}

// Rebuilding discards the old selections in the dependent lists; targets are covered through
// BuildChannelList.
void StatDeviceLists::ControllersChanged() {
  BuildLogicalDriveList();
  BuildChannelList();
}

void StatDeviceLists::ChoosePhysical() {
  physical = true;
  // The channel must be selected before the targets are built, because BuildTargetList lists only
  // targets on selected channels.
  channels.SelectOnly(0);
  BuildTargetList();
  targets.SelectOnly(0);
  drives.ClearSelection();
}

void StatDeviceLists::ChooseLogical() {
  physical = false;
  drives.SelectOnly(0);
  channels.ClearSelection();
  BuildTargetList();
  targets.ClearSelection();
}

SelectionDescription StatDeviceLists::DescribeSelection() const {
  SelectionDescription d;
  const std::vector<uint8_t> ctl = controllers.SelectedCodes(kAllControllers);
  if (ctl.empty()) return d;
  if (!physical) {
    const std::vector<uint8_t> ld = drives.SelectedCodes(kAllDrives);
    if (ld.empty()) return d;
    // One selector is made per controller and drive pair, with channel and target left open.
    // Controller 2 gives a first byte of 226, which is 224 | 2.
    for (uint8_t c : ctl)
      for (uint8_t l : ld) d.selectors.push_back({uint8_t(DeviceSelector::kAnyChannelByte | c), DeviceSelector::kAny, l});
    d.text = DescribePart("Ctl", ctl, kAllControllers) + "." + DescribePart("LD", ld, kAllDrives);
    return d;
  }
  const std::vector<uint8_t> chn = channels.SelectedCodes(kAllChannels);
  const std::vector<uint8_t> tgt = targets.SelectedCodes(kAllTargets);
  if (chn.empty() || tgt.empty()) return d;
  for (uint8_t c : ctl)
    for (uint8_t ch : chn)
      for (uint8_t t : tgt) {
        // The first byte holds the controller in its low five bits and the channel in the top
        // three: controller 2 on channel 3 gives 98. Channel value 7 would equal kAllChannels,
        // which is why channel rows stop at 6.
        const uint8_t channelBits = ch == kAllChannels ? kAllChannels : uint8_t(ch << 5);
        d.selectors.push_back({uint8_t(c | channelBits), t, DeviceSelector::kAny});
      }
  d.text = DescribePart("Ctl", ctl, kAllControllers) + "." + DescribePart("Chn", chn, kAllChannels) + "." +
           DescribePart("Tgt", tgt, kAllTargets);
  return d;
}

} // namespace host
