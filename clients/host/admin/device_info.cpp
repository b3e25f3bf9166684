/*
 * Collects what is known about one physical device into texts and button states, and runs the
 * actions offered for it. Load is the centre: it queries the link, fills view_ and remembers the
 * sizes, cell and topology index that MakeHotSpare needs, so it must run before that action.
 * UpdateStateControls gives the first set of permitted actions, and Load then narrows it by
 * readiness, running operation and user rights. The actions that alter the device's state or clear
 * its errors finish with another Load. Replies arrive in the link's shared buffer and must be used
 * before the next request overwrites them.
 */
#include "clients/host/admin/device_info.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "clients/common/shell/confirm_dialogs.h"
#include "clients/common/engine/controller_activity.h"
#include "clients/common/engine/device_states.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/link/config_write_context.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/link/device_texts.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/link/maintenance_replies.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/ui_text.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/clock.h"
#include "clients/platform/window_messages.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"

namespace host {
namespace {
using proto::get_u16le;
using proto::get_u32le;

// The driver's physical-device record (GetPhysDevInfoIoctl, at buffer byte 32).
namespace rec {
// Offsets from the start of the record at proto::kRioRecord; wider numbers are little-endian.
// kNewSpeed and kNewWidth are read only on the new interface, kSpeedFlags only on the old one.
constexpr size_t kStatus = 0, kChannel = 9, kTarget = 10, kLun = 11, kSpeedFlags = 14, kType = 16, kAnsi = 18,
                 kInquiryFlags = 20, kState = 22, kFlags = 23, kParity = 24, kSoft = 25, kHard = 26, kMisc = 27,
                 kSectorSize = 72, kBlocks = 76, kConfiguredKb = 80, kVendor = 108, kProduct = 116, kRevision = 132,
                 kPhysicalKb = 140, kNewSpeed = 144, kNewWidth = 146;
} // namespace rec
// The new interface's device record (GetPhysDevInfoValid, from byte 156).
namespace valid {
// Offsets from proto::kNcmdData in a different reply, so the same name has another value here than
// in rec.
constexpr size_t kChannel = 1, kTarget = 2, kState = 6, kParity = 36, kSoft = 37, kHard = 38, kMisc = 39, kPfa = 43,
                 kMrie = 96, kSerial = 164, kSerialLength = 20;
} // namespace valid
// 36 + 20 = 56, exactly the size of the inquiry buffer in Load; a longer field would need a larger
// buffer.
constexpr size_t kInquirySerial = 36, kInquirySerialLength = 20;
constexpr uint32_t kCapabilityAdvancedOptions = 0x02;
constexpr uint8_t kConfigured = 0x01;
// These are codes as they stand after MapNewInterfaceDeviceState, whereas kNewOnline is a raw code
// of the new interface, before mapping.
constexpr uint8_t kStateDead = 0, kStateRebuilding = 2, kStateUnavailable = 12, kStateRbCancelled = 130;
constexpr uint8_t kNewOnline = 1;
// Pause after a refused rebuild or a failed Make Online, before the result is shown.
constexpr uint32_t kRetryWaitMs = 2500;
constexpr int kOfflineWarning = 4, kOnlineWarning = 3;

// The format must hold exactly one unsigned conversion. Longer output is cut to the 64-byte
// buffer.
std::string Printf(const char *format, unsigned value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Up to length bytes, ending at the first NUL.
std::string Fixed(const uint8_t *at, size_t length) {
  // When there is no NUL, find returns the end of the field, so a completely filled field is taken
  // whole and nothing beyond it is read.
  const uint8_t *end = std::find(at, at + length, uint8_t(0));
  return std::string(reinterpret_cast<const char *>(at), size_t(end - at));
}

const char *YesNo(bool yes) { return yes ? "Yes" : "No"; }

// A rate of zero is shown as ASYNC and not as 0 MB/Sec.
std::string RateText(int rate) { return rate ? std::to_string(rate) + " MB/Sec" : "ASYNC"; }

bool MemberOf(const common::DiskArrayRecord &array, uint8_t channel, uint8_t target) {
  // The loop is bounded by the member table as well as by the count from the record, so a count
  // that is too large cannot run past the table.
  for (size_t i = 0; i < array.member_count && i < common::kMaxArrayMembers; ++i)
    if (array.members[i].channel == channel && array.members[i].target == target) return true;
  return false;
}
} // namespace

// Brings new-interface codes to the numbering used by DeviceStateName and UpdateStateControls: raw
// 1 becomes 3, "On Line". It must be applied exactly once, since a second pass would turn that 3
// into 2, "Rebuilding". Unlisted codes pass through unchanged.
uint8_t MapNewInterfaceDeviceState(uint8_t state) {
  switch (state) {
  case 1: return 3;
  case 3: return 2;
  case 8: return 0;
  case 33: return 16;
  default: return state;
  }
}

const char *DeviceStateName(uint8_t state) {
  switch (state) {
  case 0: return "Dead";
  case 2: return "Rebuilding";
  case 3: return "On Line";
  case 12: return "Unavailable";
  case 16: return "Hot Spare";
  case 97: return "Dedicated Hot Spare";
  case 130: return "RB Cancelled";
  default: return "Unknown";
  }
}

// Decides from the inputs alone, without asking the link, which actions suit the device. An
// unconfigured device is settled first, from the raw state, because the mapped code is not
// meaningful for it here. Load applies further limits to the result.
StateControls UpdateStateControls(const StateInputs &in) {
  StateControls c;
  if (common::InNoConfiguration(in.raw_state, in.flags & kConfigured, in.new_interface)) {
    c.unconfigured = true;
    c.hot_spare_allowed = in.activity == common::kNoLongOperation && !in.newer_than_609;
    c.state_text = "Unconfigured";
    return c;
  }
  // A configured device starts with error reset and Make Offline permitted; the cases below take
  // these away or add actions.
  c.reset_errors = true;
  c.make_offline = true;
  c.state_text = DeviceStateName(in.state);
  switch (in.state) {
  case kStateDead:
    c.make_offline = false;
    c.reset_errors = false;
    // A dead array member can be brought online, and rebuilt if its array is redundant and has no
    // second dead member. A dead device outside an array can only become a hot spare or be made
    // ready.
    if (in.in_array) {
      c.make_online = true;
      c.rebuild = in.redundant && in.at_most_one_dead;
    } else {
      c.hot_spare_allowed = true;
    }
    break;
  case kStateRebuilding:
    c.make_offline = false;
    c.rebuild = true;
    // Asks Load to record a rebuild as the controller's running operation; nothing is stored here.
    c.activity_rebuild = true;
    break;
  case kStateUnavailable:
    c.make_online = true;
    c.make_offline = false;
    break;
  case kStateRbCancelled: c.rebuild = true; break;
  default: break;
  }
  return c;
}

// Counts dead members and accepts none or one, so an array without members passes as well.
bool HasAtMostOneDeadMember(const common::DiskArrayRecord &array, bool new_interface) {
  int dead = 0;
  for (size_t i = 0; i < array.member_count && i < common::kMaxArrayMembers; ++i) {
    const uint8_t state = array.members[i].device[3];
    // Clearing bit 2 makes 8 and 12 both compare as 8, so either raw code counts as dead. Members
    // with states 8, 1 and 12 give two dead, and the result is false. The old interface uses 0
    // alone.
    if (new_interface ? (state & 0xFB) == 8 : state == 0) ++dead;
  }
  return dead <= 1;
}

// A spare must be able to replace the smallest member of each array, so the largest of these
// minimums decides. With minimums of 1000 and 3000 blocks the need is 3000, and a device of 2000
// is refused. Without arrays the need stays 0.
bool IsHotSpareLargeEnough(bool newer_than_609, uint32_t device_blocks,
                           std::span<const common::DiskArrayRecord> arrays) {
  if (newer_than_609) return true;
  // A size of zero is refused even when there are no arrays, where the comparison at the end would
  // let it pass.
  if (device_blocks == 0) return false;
  uint32_t needed = 0;
  for (const common::DiskArrayRecord &array : arrays) {
    const size_t members = std::min<size_t>(array.member_count, common::kMaxArrayMembers);
    // An empty array has no first member to start the minimum from and sets no requirement.
    if (members == 0) continue;
    uint32_t smallest = array.members[0].size;
    for (size_t i = 1; i < members; ++i) smallest = std::min(smallest, array.members[i].size);
    needed = std::max(needed, smallest);
  }
  return device_blocks >= needed;
}

std::string DeviceInfoModel::View::Text(int id) const {
  // The first entry with the id wins, and an id that was not filled gives an empty string.
  for (const auto &[control, text] : texts)
    if (control == id) return text;
  return {};
}

DeviceInfoModel::DeviceInfoModel(CClientApp &app, uint8_t channel, uint8_t target, uint8_t lun)
    : app_(app), link_(app.Link()), server_(app.m_CurrentServer), controller_(app.m_CurrentController),
      channel_(channel), target_(target), lun_(lun) {}

// Without a global status object the controller counts as idle, and SetActivity does nothing.
uint8_t DeviceInfoModel::Activity() const {
  return app_.m_GlobalStatus ? app_.m_GlobalStatus->GetControllerActivity(server_, controller_).longOperation.load()
                             : common::kNoLongOperation;
}

void DeviceInfoModel::SetActivity(uint8_t value) {
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetControllerActivity(server_, controller_, value);
}

// The controller view's answer takes precedence; the link's flag serves when no view is open.
bool DeviceInfoModel::NewerThan609() const {
  if (ControllerViewApi *view = app_.ControllerView()) return view->IsFirmwareNewerThan609() != 0;
  return link_.m_NewerThan609 != 0;
}

// Another failure, such as a lost reply, therefore counts as a running operation, and Rebuild will
// not start a new one. After a success the reply stays in m_Buffer, where Load decodes it.
bool DeviceInfoModel::OperationRuns() {
  // Only the server's "no such operation" says nothing runs.
  return !(link_.GetRebuildStatus(controller_, 0) != 0 &&
           RepliedWithStatus(link_, proto::KIVS_GET_REBUILD_STATUS, proto::status::kNoOperationActive));
}

// Rebuilds view_ from nothing and returns 0, or -1 when the driver record cannot be read or
// belongs to another address. On -1 the view holds just the texts gathered so far, without caption
// or state.
int DeviceInfoModel::Load() {
  using namespace devinfo;
  const bool new_interface = link_.m_NewInterface != 0;
  view_ = View{};
  view_.locate_shown = new_interface;
  uint8_t pfa = 0;
  std::string serial;
  // Stays empty when the new interface's record was not obtained; the driver record then supplies
  // the four counters.
  std::optional<std::array<uint8_t, 4>> counters; // parity, soft, hard, misc
  if (new_interface) {
    // A failure here is not fatal: the serial number becomes "N/A", the PFA value stays 0 and
    // loading continues.
    if (link_.GetPhysDevInfoValid(controller_, channel_, target_, lun_, false) == 0) {
      // Points into the shared buffer, so the needed values are copied out before the next request
      // replaces them.
      const uint8_t *r = &link_.m_Buffer[proto::kNcmdData];
      view_.texts.emplace_back(kMrie, (link_.m_CapabilityFlags & kCapabilityAdvancedOptions)
                                          ? std::to_string(r[valid::kMrie] & 0x0F)
                                          : std::string("NA"));
      pfa = r[valid::kPfa];
      view_.texts.emplace_back(kPfaCount, std::to_string(pfa));
      view_.pfa_shown = pfa != 0;
      serial = Fixed(r + valid::kSerial, valid::kSerialLength);
      counters = {r[valid::kParity], r[valid::kSoft], r[valid::kHard], r[valid::kMisc]};
      if (ControllerViewApi *view = app_.ControllerView()) topology_device_ = view->FindTopologyDevice(channel_, target_);
    }
  } else {
    view_.pfa_count_shown = false;
    std::array<uint8_t, 56> inquiry{};
    std::array<uint8_t, 64> sense{};
    if (link_.InquireDevice(controller_, channel_, target_, 0, inquiry, sense) == 0)
      serial = Fixed(inquiry.data() + kInquirySerial, kInquirySerialLength);
  }
  view_.texts.emplace_back(kSerial, serial.empty() ? "N/A" : serial);
  // Numbers devices channel by channel: with 16 targets per channel, channel 1 target 3 is cell
  // 19. MakeHotSpare passes this number on.
  cell_ = int(channel_) * int(link_.m_TargetsPerChannel) + target_;

  if (link_.GetPhysDevInfoIoctl(controller_, channel_, target_, lun_) != 0) return -1;
  const uint8_t *r = &link_.m_Buffer[proto::kRioRecord];
  // The request answers the first device at or after the address: another one is none.
  if (get_u32le(r + rec::kStatus) != 0 || r[rec::kChannel] != channel_ || r[rec::kTarget] != target_ ||
      r[rec::kLun] != lun_)
    return -1;
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s Device Information (Channel:%d Target:%d Lun:%d)",
                DeviceTypeName(r[rec::kType]), channel_, target_, lun_);
  view_.caption = caption;
  const uint8_t flags = r[rec::kInquiryFlags];
  if (!counters) counters = {r[rec::kParity], r[rec::kSoft], r[rec::kHard], r[rec::kMisc]};
  // Kept beyond this call because MakeHotSpare needs both sizes. The capacity texts divide KB by
  // 1024 and round down, so 2047 KB reads as 1 MB.
  configured_kb_ = get_u32le(r + rec::kConfiguredKb);
  device_blocks_ = get_u32le(r + rec::kBlocks);
  view_.texts.insert(view_.texts.end(),
                     {{kVendor, Fixed(r + rec::kVendor, 8)},
                      {kProduct, Fixed(r + rec::kProduct, 16)},
                      {kRevision, Fixed(r + rec::kRevision, 4)},
                      {kSoftReset, YesNo(flags & 0x01)},
                      {kSync, YesNo(flags & 0x10)},
                      {kLinked, YesNo(flags & 0x08)},
                      {kCmdQue, YesNo(flags & 0x02)},
                      {kAnsi, "SCSI-" + std::to_string(r[rec::kAnsi] & 0x07)},
                      {kSoftErrors, std::to_string((*counters)[1])},
                      {kHardErrors, std::to_string((*counters)[2])},
                      {kParityErrors, std::to_string((*counters)[0])},
                      {kMiscErrors, std::to_string((*counters)[3])},
                      {kPhysicalCapacity, Printf("%u MB", get_u32le(r + rec::kPhysicalKb) / 1024)},
                      {kSectorSize, Printf("%u Bytes", get_u32le(r + rec::kSectorSize))},
                      {kConfiguredSize, Printf("%u MB", configured_kb_ / 1024)}});
  if (new_interface) {
    const int width = r[rec::kNewWidth];
    const int speed = get_u16le(r + rec::kNewSpeed);
    view_.texts.emplace_back(kBusWidth, FormatBusWidth(width));
    view_.texts.emplace_back(kNegoBusWidth, FormatBusWidth(width));
    // Speed times width is divided by 8, or by 10 when the width is 1. A speed of 160 at width 16
    // gives 320 MB/Sec; 1500 at width 1 gives 150. A zero product is shown as ASYNC.
    view_.texts.emplace_back(kNegoSpeed, RateText(speed * width / (width == 1 ? 10 : 8)));
  } else {
    // One byte carries two values: the low two bits shift 8 to the negotiated width (1 gives 16),
    // and bits 2 to 4 must not all be zero for a transfer rate to be shown.
    const uint8_t code = r[rec::kSpeedFlags];
    view_.texts.emplace_back(kBusWidth, FormatBusWidth(BusWidthFromFlags(flags)));
    view_.texts.emplace_back(kNegoSpeed, (code & 0x1C) ? RateText(TransferRateFromCode(code)) : "ASYNC");
    view_.texts.emplace_back(kNegoBusWidth, FormatBusWidth(8 << (code & 3)));
  }

  ControllerViewApi *view = app_.ControllerView();
  // Without a view the controller counts as not ready, which disables the state-changing actions
  // below.
  const bool ready = view && view->IsControllerReady();
  const bool newer = NewerThan609();
  // Taken out of the record now, because OperationRuns sends another request before raw_state is
  // tested again further down.
  const uint8_t raw_state = r[rec::kState];
  const common::DiskArrayRecord *array = link_.FindArrayOfDevice(link_.m_DiskArrayCount, channel_, target_);
  StateInputs in;
  in.flags = r[rec::kFlags];
  in.state = new_interface ? MapNewInterfaceDeviceState(raw_state) : raw_state;
  in.new_interface = new_interface;
  in.raw_state = raw_state;
  in.in_array = array != nullptr;
  in.redundant = link_.FindLogicalDriveOfDevice(channel_, target_) != 0;
  // The null check comes first; a device in no array gets false without the array being read.
  in.at_most_one_dead = array && HasAtMostOneDeadMember(*array, new_interface);
  in.activity = Activity();
  in.newer_than_609 = newer;
  StateControls &c = view_.state;
  // From here on permissions are only withdrawn, so the order of the following limits cannot bring
  // back an action that an earlier one removed.
  c = UpdateStateControls(in);
  if (ready) {
    // A rebuilding device marks the controller as rebuilding, and the server is asked right after.
    // If it reports that nothing runs, the mark is cleared again.
    if (c.activity_rebuild) SetActivity(common::kLongOpRebuild);
    // Read before the question to the server, so the checks below use the kind of operation
    // recorded so far.
    const uint8_t copied = Activity();
    if (!OperationRuns()) {
      SetActivity(common::kNoLongOperation);
    } else {
      // A running operation other than a rebuild rules out starting one.
      if (copied != common::kNoLongOperation && copied != common::kLongOpRebuild) c.rebuild = false;
      // The recorded operation may appear plain or with kLongOpShownOffset added; both forms mean
      // the same operation here.
      if (copied == common::kLongOpOther || copied == common::kLongOpOther + common::kLongOpShownOffset) {
        // The expanding logical drive; a number outside the tables names none.
        const uint8_t drive = DecodeLongOpReply(link_.m_Buffer).drive;
        bool member = false;
        // The drive number and the array number are each checked against the reported count and
        // the real table size, so neither can index outside its table.
        if (drive < link_.m_LogicalDriveCount && drive < link_.m_LogicalDrives.size()) {
          const common::LogicalDriveRecord &ld = link_.m_LogicalDrives[drive];
          const uint32_t first = ld.span_arrays[0];
          member = ld.span_count > 0 && first < link_.m_DiskArrayCount && first < link_.m_DiskArrays.size() &&
                   MemberOf(link_.m_DiskArrays[first], channel_, target_);
        }
        // Make Offline is withdrawn for a member of the array found above, and also for a device
        // that is raw state 1 yet belongs to no array.
        if (member || (raw_state == kNewOnline && !array)) c.make_offline = false;
      }
    }
  } else {
    c.hot_spare_allowed = false;
    c.make_online = c.rebuild = c.make_offline = false;
  }
  // A user without administrator rights can look but not act; error reset is withdrawn too, which
  // the readiness check leaves alone.
  if (!app_.m_Administrator) {
    c.hot_spare_allowed = false;
    c.make_online = c.rebuild = c.make_offline = c.reset_errors = false;
  }
  if (app_.m_GlobalStatus && app_.m_GlobalStatus->GetControllerActivity(server_, controller_).IsBusy())
    c.rebuild = false;
  // A PFA value other than zero replaces the state text with "Critical" and leaves the buttons as
  // decided.
  if (pfa != 0) c.state_text = "Critical";
  view_.texts.emplace_back(kState, c.state_text);
  view_.make_ready_shown = newer;
  view_.make_hot_spare_shown = !newer;
  // One permission serves two buttons: newer firmware gets Make Ready, older firmware Make Hot
  // Spare, so at most one of them is enabled.
  view_.make_ready_enabled = newer && c.hot_spare_allowed;
  view_.make_hot_spare_enabled = !newer && c.hot_spare_allowed;
  return 0;
}

// True only when the warning was accepted and the typed word passes the check. Without a prompt
// object the answer is false and the action does not run.
bool DeviceInfoModel::Confirmed(int code) {
  std::string word;
  return app_.m_CommitPrompts && app_.m_CommitPrompts->RunWarning(code, word) && common::IsConfirmationWord(word);
}

void DeviceInfoModel::ResultBox(const std::string &text, const char *caption, bool success, bool error_icon) {
  if (!app_.m_Interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.caption = caption;
  // The error icon needs both a failure and the caller's wish for it; the online and offline
  // actions report failures with the information icon.
  box.icon = !success && error_icon ? plat::BoxIcon::Error : plat::BoxIcon::Information;
  app_.m_Interaction->ShowBox(box);
}

void DeviceInfoModel::ErrorBox(const std::string &text) { app_.ShowBox(text, plat::BoxIcon::Error); }

void DeviceInfoModel::SleepMs(uint32_t ms) {
  if (app_.m_Clock) app_.m_Clock->SleepMs(ms);
  else plat::DefaultClock().SleepMs(ms);
}

void DeviceInfoModel::OpenStatusWindow() {
  if (QObject *view = app_.m_ControllerViewWnd.data()) plat::PostWindowMessage(view, WM_OPEN_LONGOP_STATUS);
}

// Returns true when a rebuild was started or an operation already runs, and false after a refusal
// has been shown. The status window is opened for a rebuild but not for another running operation.
bool DeviceInfoModel::Rebuild() {
  if (OperationRuns()) {
    if (Activity() == common::kLongOpRebuild) OpenStatusWindow();
    return true;
  }
  int result;
  {
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    // One attempt; a refusal leaves the controller a moment before the box.
    result = link_.DoRebuild(controller_, channel_, target_);
    if (result != 0) SleepMs(kRetryWaitMs);
  }
  if (result == 0) {
    SetActivity(common::kLongOpRebuild);
    OpenStatusWindow();
    return true;
  }
  // A server error code means the server refused, which gets the fixed message; otherwise the
  // link's own error text is shown.
  if (link_.m_LastServerError != 0) {
    plat::BoxRequest box;
    box.text = std::string(kRebuildFailedToStart) + ".";
    box.caption = "Start Rebuild";
    box.icon = plat::BoxIcon::Information;
    if (app_.m_Interaction) app_.m_Interaction->ShowBox(box);
  } else {
    ErrorBox(LastErrorText(link_));
  }
  return false;
}

// One action with two meanings: it makes a hot spare on older firmware and makes the device ready
// on newer. It returns 0 without reloading when the user declines or active I/O stops it.
int DeviceInfoModel::MakeHotSpare() {
  const bool newer = NewerThan609();
  // The span is cut to the real table size, in case the reported array count is larger than the
  // table.
  if (!newer && !IsHotSpareLargeEnough(false, device_blocks_,
                                       std::span(link_.m_DiskArrays.data(),
                                                 std::min<size_t>(link_.m_DiskArrayCount, link_.m_DiskArrays.size())))) {
    plat::BoxRequest question;
    question.text = LoadHostString(kHotSpareTooSmall) + "\n\nDo you want to proceed?";
    question.caption = "Make Hot Spare";
    question.buttons = plat::BoxButtons::YesNo;
    question.icon = plat::BoxIcon::Error;
    question.default_button = 1;
    if (!app_.m_Interaction || app_.m_Interaction->ShowBox(question) != plat::IDYES) return 0;
  }
  bool ok = true;
  {
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    // Comes from the last Load, so the path taken matches the state that was on display.
    const bool unconfigured = view_.state.unconfigured;
    ControllerViewApi *view = app_.ControllerView();
    const ControllerWorkspace w = view ? view->Workspace() : ControllerWorkspace{};
    if (unconfigured) {
      if (w.wizard) w.wizard->mode = kWizardNone;
      if (w.complete() && ConfigCommit(CommitFor(app_, w)).WarnIfIoActive()) return 0;
      if (link_.m_NewInterface) {
        // Every configuration write runs under the controller lock.
        if (!link_.LockController(1)) {
          ok = false;
        } else {
          ConfigWriteContext context;
          context.targets_per_channel = link_.m_TargetsPerChannel;
          // The size is kept in KB; doubling it gives units of half a KB, so 1000 KB is passed as
          // 2000.
          ok = link_.MakeHotspareNew(uint16_t(cell_), configured_kb_ * 2, context) == 0;
          link_.UnlockController(1);
        }
      } else if (w.complete()) {
        // The firmware level is set and the engine initialised before the commit that uses this
        // engine.
        app_.SetEngineFirmwareLevel();
        w.engine->InitConfigurationEngine(controller_);
        ok = ConfigCommit(CommitFor(app_, w)).MakeHotSpare(controller_, cell_, configured_kb_ * 2) == 0;
        if (ok && link_.ScanSysDevs() != 0) {
          ErrorBox(LastErrorText(link_));
          return Load();
        }
      } else {
        ok = false;
      }
    }
    // An unconfigured device on the new interface was fully handled by MakeHotspareNew, so this
    // second step is for the other combinations.
    if (ok && (!unconfigured || !link_.m_NewInterface)) {
      if (newer) {
        // A negative index means no topology device to delete, and the step is skipped without
        // counting as a failure.
        if (topology_device_ >= 0) {
          if (!link_.LockController(1)) {
            ok = false;
          } else {
            ok = link_.DeleteRaidDev(uint16_t(topology_device_)) == 0;
            link_.UnlockController(1);
          }
        }
      } else {
        ok = link_.MakePhysDevHotspare(controller_, channel_, target_) == 0;
      }
    }
    // The device lists are refreshed whether or not the steps worked. If that fails, its error
    // replaces the result box.
    if (link_.ScanSysDevs() != 0) {
      ErrorBox(LastErrorText(link_));
      changed_ = true;
      return Load();
    }
    if (newer) {
      // For newer firmware the outcome is judged by reading the device back: the reply must carry
      // this channel and target, and its raw state must be 0. This replaces the result of the
      // steps above.
      ok = link_.GetPhysDevInfoValid(controller_, channel_, target_, lun_, false) == 0;
      const uint8_t *d = &link_.m_Buffer[proto::kNcmdData];
      ok = ok && d[valid::kChannel] == channel_ && d[valid::kTarget] == target_ && d[valid::kState] == 0;
    }
  }
  if (newer)
    ResultBox(LoadHostString(ok ? kReadyDone : kReadyFailed), "Make Ready", ok, true);
  else
    ResultBox(LoadHostString(ok ? kHotSpareDone : kHotSpareFailed), "Make Hot Spare", ok, true);
  changed_ = true;
  return Load();
}

int DeviceInfoModel::MakeOffline() {
  if (!Confirmed(kOfflineWarning)) return 0;
  bool ok;
  {
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    ok = link_.MakePhysDevOffline(controller_, channel_, target_) == 0;
    // The device lists are refreshed only after a success, unlike Make Online, which refreshes
    // them in both cases.
    if (ok) link_.ScanSysDevs();
  }
  ResultBox(LoadHostString(ok ? kOfflineDone : kOfflineFailed), "Make Offline", ok, false);
  changed_ = true;
  return Load();
}

int DeviceInfoModel::MakeOnline() {
  if (!Confirmed(kOnlineWarning)) return 0;
  bool ok;
  {
    plat::ScopedWaitCursor wait(app_.m_Interaction);
    ok = link_.MakePhysDevOnline(controller_, channel_, target_) == 0;
    // The pause lies inside the scope, so the wait cursor covers it too.
    if (!ok) SleepMs(kRetryWaitMs);
  }
  ScanSysDevsWithWaitCursor(app_);
  ResultBox(LoadHostString(ok ? kOnlineDone : kOnlineFailed), "Make Online", ok, false);
  changed_ = true;
  return Load();
}

// Needs no confirmation and leaves changed_ alone. The reload follows a failure as well, so the
// counters shown are the ones just read.
int DeviceInfoModel::ResetErrors() {
  if (link_.ResetPhysDevErrors(controller_, channel_, target_, lun_) != 0) ErrorBox(LastErrorText(link_));
  return Load();
}

bool DeviceInfoModel::Locate() { return link_.LocateDevice(controller_, channel_, target_, lun_) == 0; }

} // namespace host
