/*
 * Writes configurations to a RAID controller and runs the checks, questions and follow-up commands
 * around such a write. Planned layouts go from the engine's tables through CommitConfiguration;
 * the hot-spare and cache-policy changes instead read the controller's configuration, alter that
 * model, copy it over working_model and write it. Replies arrive in the connection's shared
 * m_Buffer, so values needed later are copied out before the next command.
 * ChooseInitializationMode changes the plan entries in place and so belongs ahead of the commit.
 */
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/old_controller_params.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "clients/common/engine/raid_arithmetic.h"
#include "clients/host/engine/config_transport.h"
#include "clients/host/engine/controller_scope.h"
#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/clock.h"
#include "clients/platform/window_messages.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace host {

using proto::get_u16le;
using proto::get_u32le;

namespace {

// The planned logical drives that the clears empty.
constexpr int kClearedPlanEntries = 32;
// Firmware numbers (major x 256 + minor).
constexpr int kFirmware405 = 1029;
// In this form 350 is 1 x 256 + 94 and 572 is 2 x 256 + 60, so versions compare correctly as plain
// integers.
constexpr int kLastIoCheckFirmware = 350;
constexpr int kFirmwareStripeMultiples = 572;

constexpr char kEditWarning[] =
    "WARNING:\nDuring Edit Configuration, your actions have resulted in changes to one or more existing logical "
    "drive(s). If you proceed, all data on the affected logical drive(s) and your existing configuration will be "
    "lost.\n\nDo you want to proceed?";
constexpr char kIoWarning[] =
    "WARNING: I/O activity has been detected on this controller. Adding or changing configuration is not allowed "
    "while I/O activity is present.\n\nBefore continuing ensure that I/O activity has ceased and click Retry, or "
    "click Cancel to leave the current configuration unchanged.\n\nContact Technical Support for additional "
    "assistance.";
constexpr char kInitCaption[] = "Init drive(s) in background or foreground?";
constexpr char kInitQuestion[] = "Logical drive %d can be initialized in the background.\nForeground-Init has been "
                                 "selected.\n\nAre you sure you want to initialize the drive in the foreground?";
constexpr char kConnectError[] = "Error in connecting selected server."; // string 3002
constexpr char kConfirmWord[] = "yes";
constexpr char kExpandCaption[] = "Expand Array";
constexpr char kExpandQuestion[] = "Expand Array is not a reversible operation.\n\nDo you want to proceed?";
constexpr int kActivityExpansion = 3; // the long-operation kind of an expansion

// The statistics reply's two activity counters (u32 at 24 and 32).
constexpr size_t kReadCounter = 24, kWriteCounter = 32;
constexpr uint32_t kIoWaitMs = 1000;
// Old command 28: the 128-byte enquiry (the feature block); byte 124 bit 3
// announces background initialisation. Old command 43 with byte 35
// switches it.
constexpr uint8_t kOpEnquiry = kOpFeatures;
constexpr size_t kEnquirySize = kFeatureBlockSize, kEnquiryFeatures = kFeatureByte;
constexpr uint8_t kBackgroundInitBit = kFeatureBackgroundInit;
// The controller parameter block's BIOS geometry: bits 13-14 of its first
// u32, 01 meaning 8 GB.
constexpr uint32_t kGeometryMask = 0x6000, kGeometry8Gb = 0x2000;
// The 64-byte old parameter record in an old command's reply (from 32):
// byte 6 stripe (or cache-line) unit, 10 cache-line and 11 stripe multiples.
constexpr size_t kOldReplyStatus = 20, kOldReplyData = kOldParamAt;
constexpr size_t kParamUnit = kOldParamStripeUnit, kParamCacheMultiple = kOldParamCacheMultiple,
                 kParamStripeMultiple = kOldParamStripeMultiple;
// Physical device information: data byte 0 is 0 when a device answers.
constexpr size_t kDeviceAnswers = 16;

// Only a is folded to lower case, so b has to be lower case already, as kConfirmWord is. The cast
// matters because tolower is undefined for negative char values.
bool EqualsIgnoringCase(const std::string &a, const char *b) {
  const std::string lower_b(b);
  if (a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != lower_b[i]) return false;
  return true;
}

} // namespace

// Loaded afresh at each call: a sequence of commands, such as the two samples of IsIoActive,
// relies on the current controller staying the same throughout.
uint8_t ConfigCommit::Controller() const { return s_.app->m_CurrentController.load(); }

int ConfigCommit::Box(const std::string &text, const std::string &caption, plat::BoxButtons buttons,
                      plat::BoxIcon icon, int default_button) {
  // With no user interface every question counts as cancelled, so the confirmations below come out
  // as declined and the retry loop of WarnIfIoActive ends instead of spinning.
  if (!s_.app->m_Interaction) return plat::IDCANCEL;
  plat::BoxRequest box;
  box.text = text;
  box.caption = caption;
  box.buttons = buttons;
  box.icon = icon;
  box.default_button = default_button;
  return s_.app->m_Interaction->ShowBox(box);
}

void ClearPlannedDrives(ConfigEngine &engine) {
  for (int i = 0; i < kClearedPlanEntries; ++i) engine.ld_plan[size_t(i)] = {};
}

int ConfigCommit::CommitConfiguration(int flag) {
  s_.engine->BuildModelDeviceEntries(false);
  return s_.engine->WriteWorkingConfiguration(flag);
}

int ConfigCommit::WriteEmptyConfiguration() {
  ClearPlannedDrives(*s_.engine);
  s_.engine->ResetDiskArrays();
  s_.engine->ResetLogicalDrivePlan();
  return CommitConfiguration(0);
}

int ConfigCommit::MakeHotSpare(uint8_t controller, int slot, uint32_t raw_size) {
  ConfigEngine &engine = *s_.engine;
  ConfigEngine::ControllerScope scope(engine, controller);
  if (const int status = engine.ReadConfiguration(controller, kReadKeepOnFailure); status != 0) return status;
  if (slot < 0 || slot >= engine.SlotCount()) return 1;
  ModelDevice &device = engine.read_model.devices[size_t(slot)];
  if (device.configured) return 0;
  device.configured = 1;
  device.kind = kDeviceKindSpare;
  device.spare = kSpareByteHotSpare;
  device.mark = kMarkHotSpare;
  device.size = engine.GetUsableDriveSize(slot, raw_size);
  // Replaces the whole working model with the one just read plus this spare; a plan still pending
  // in working_model is dropped.
  engine.working_model = engine.read_model;
  s_.wizard->mode = kWizardNone;
  return engine.WriteConfiguration(1);
}

int ConfigCommit::SetWriteCachePolicy(uint8_t controller, bool all, int logical_drive, bool write_back) {
  ConfigEngine &engine = *s_.engine;
  ConfigEngine::ControllerScope scope(engine, controller);
  if (const int status = engine.ReadConfiguration(controller, kReadKeepOnFailure); status != 0) return status;
  ConfigModel &model = engine.read_model;
  for (size_t i = 0; i < std::min<size_t>(model.count, kModelDrives); ++i) {
    ModelLogicalDrive &d = model.drives[i];
    bool back;
    // With all set, each drive takes the policy planned at its own index, and logical_drive and
    // write_back are ignored; an index past the plan gives write-through. Otherwise the drive is
    // matched by its number, not its index, and if none matches the model is written back
    // unaltered.
    if (all) back = i < engine.ld_plan.size() && engine.ld_plan[i].write_policy != 0;
    else if (d.number == logical_drive) back = write_back;
    else continue;
    // The policy has no field of its own in the model: it is a bit in the RAID byte, so the code
    // bits must survive both branches.
    d.raid = uint8_t(back ? d.raid | common::kWriteBackBit : d.raid & common::kRaidCodeMask);
  }
  engine.working_model = model;
  return engine.WriteConfiguration(1);
}

// Plain RAID codes pass on any firmware. Mirrored ones pass only when the firmware number is
// exactly 1029 (4.05), neither older nor newer.
bool ConfigCommit::NeedsNoInitialization(uint8_t raid) const {
  const uint8_t code = raid & common::kRaidCodeMask;
  if (common::IsPlainRaid(code)) return true;
  return s_.engine->GetFirmwareNumber() == kFirmware405 && common::IsMirrorRaid(code);
}

// Deletions are summed over all groups of the editor, so one deleted drive in a group that is not
// on screen still brings up the warning. Outside edit mode nothing is asked.
bool ConfigCommit::ConfirmEditChanges() {
  uint32_t deleted = 0;
  if (s_.editor)
    for (int i = 0; i < s_.editor->GetConfigCount(); ++i) deleted += s_.editor->DeletedCountAt(i);
  if (s_.wizard->mode != kWizardEdit || deleted == 0) return true;
  return Box(kEditWarning, "", plat::BoxButtons::YesNo, plat::BoxIcon::Warning, 1) == plat::IDYES;
}

bool ConfigCommit::ConfirmDataDestructive() {
  std::string word;
  if (!s_.prompts || !s_.prompts->RunWarning(0, word)) return false;
  // The whole text must match: "YES" passes, while "yes" with a trailing space fails on its
  // length. Without prompts the answer is no.
  return EqualsIgnoringCase(word, kConfirmWord);
}

int ConfigCommit::ConfirmExpandArray(const std::function<int()> &before_send) {
  // The typed confirmation is reached only after a Yes here, and before_send only after both, so
  // whatever it does never happens for a user who declined.
  if (Box(kExpandQuestion, kExpandCaption, plat::BoxButtons::YesNo, plat::BoxIcon::Question, 1) != plat::IDYES ||
      !ConfirmDataDestructive())
    return -1;
  if (before_send)
    if (const int status = before_send(); status != 0) return status;
  const int status = s_.connection->WriteNewConfigurationCmd(
      Controller(), s_.wizard->expand, MakeConfigWriteContext(*s_.engine, *s_.wizard));
  // A refused expansion runs nothing: no activity, no status window.
  if (status != 0) return status;
  if (s_.record_activity) s_.record_activity(kActivityExpansion);
  if (s_.controller_window) plat::PostWindowMessage(s_.controller_window, WM_OPEN_LONGOP_STATUS);
  return 0;
}

bool ConfigCommit::IsIoActive() {
  CServerConnection &c = *s_.connection;
  if (c.GetCtlPhysDevStats(Controller()) != 0) return false;
  // Copied out now because the second request puts its reply in the same buffer.
  const uint32_t reads = get_u32le(&c.m_Buffer[kReadCounter]), writes = get_u32le(&c.m_Buffer[kWriteCounter]);
  (s_.clock ? *s_.clock : plat::DefaultClock()).SleepMs(kIoWaitMs);
  if (c.GetCtlPhysDevStats(Controller()) != 0) return false;
  // Tests for a difference, not an increase, so a counter that wrapped round still counts as
  // activity. Reads 100 and 100 with writes 7 and 9 means active.
  return get_u32le(&c.m_Buffer[kReadCounter]) != reads || get_u32le(&c.m_Buffer[kWriteCounter]) != writes;
}

// True means the user gave up and the caller should not go on. Each Retry takes two new samples,
// so every pass lasts at least the one-second wait.
bool ConfigCommit::WarnIfIoActive() {
  if (s_.engine->GetFirmwareNumber() > kLastIoCheckFirmware) return false;
  while (IsIoActive())
    if (Box(kIoWarning, "", plat::BoxButtons::RetryCancel, plat::BoxIcon::Error) == plat::IDCANCEL) return true;
  return false;
}

bool ConfigCommit::ProbeBackgroundInitSupport() {
  if (!s_.controller_window) return false;
  CServerConnection &c = *s_.connection;
  std::array<uint8_t, kEnquirySize> enquiry{};
  // A failed enquiry or a clear feature bit leaves the decision to the firmware number alone: 4.05
  // and later count as supporting it.
  if (c.SendQrcCmd(kOpEnquiry, Controller(), 0, 0, 0, 0, enquiry) != 0 ||
      !(enquiry[kEnquiryFeatures] & kBackgroundInitBit))
    return s_.engine->GetFirmwareNumber() >= kFirmware405;
  // With the feature bit set, the reply to the switch command decides. A refusal of value 0 gives
  // true; if 0 is accepted, value 1 is sent straight after, its status is not looked at, and the
  // result is false.
  if (c.SendQrcCmd(kOpBackgroundInit, Controller(), kBackgroundInitParameter, 0, 0, 0, {}) != 0) return true;
  c.SendQrcCmd(kOpBackgroundInit, Controller(), kBackgroundInitParameter, 1, 0, 0, {});
  return false;
}

// answer is both input and output: Yes to All or No to All, once given, holds for the remaining
// drives and for later calls that pass the same variable, while Yes or No lets the next drive ask
// again. Returns false only when the user cancels.
bool ConfigCommit::ChooseInitializationMode(int n, int &answer) {
  CServerConnection &c = *s_.connection;
  uint8_t geometry = 2;
  if (c.m_ConfigKind == kConfigNew && c.GetControllerParameter(Controller()) == 0)
    geometry = (get_u32le(&c.m_Buffer[proto::kNcmdData]) & kGeometryMask) == kGeometry8Gb ? 8 : 2;
  EngineSnapshot *snapshot = s_.editor ? s_.editor->CurrentSnapshot() : nullptr;
  GroupTables &tables = snapshot ? snapshot->tables : *s_.engine;
  LdPlanTable &plan = tables.ld_plan;
  // Geometry is set on new drives only, from first_new_drive up to the first entry with no logical
  // size; entries of existing drives keep theirs.
  for (size_t e = tables.pages.first_new_drive; e < plan.size() && plan[e].logical_size != 0; ++e)
    plan[e].bios_geometry = geometry;

  if (!s_.background_init_found || s_.smart_background_init) return true;
  const int firmware = s_.engine->GetFirmwareNumber();
  // Above 4.05 both mirrored and parity codes qualify, at exactly 4.05 parity codes alone, and
  // below it none, so older firmware never brings up the question.
  auto background_capable = [&](uint8_t raid) {
    const uint8_t code = raid & common::kRaidCodeMask;
    if (firmware > kFirmware405) return common::IsMirrorRaid(code) || common::IsParityRaid(code);
    return firmware == kFirmware405 && common::IsParityRaid(code);
  };
  // Refusals are gathered here and applied after the loop, so a Cancel halfway leaves every
  // initialise flag as it was. Yes for the first drive and No to All for the second keeps the
  // first flag and clears those of the second and later capable drives.
  std::array<bool, kPlanEntries> foreground_refused{};
  for (size_t e = 0; e < plan.size() && e < size_t(std::max(n, 0)); ++e) {
    if (!plan[e].initialise || !background_capable(plan[e].raid)) continue;
    if (answer == kAnswerYes || answer == kAnswerNo) {
      char question[256];
      std::snprintf(question, sizeof question, kInitQuestion, int(plan[e].number));
      answer = s_.prompts ? s_.prompts->AskQuestion(kInitCaption, question) : kAnswerCancel;
      if (answer == kAnswerCancel) return false;
    }
    if (answer == kAnswerNo || answer == kAnswerNoToAll) foreground_refused[e] = true;
  }
  for (size_t e = 0; e < plan.size(); ++e)
    if (foreground_refused[e]) plan[e].initialise = 0;
  return true;
}

void ConfigCommit::SyncControllerStripeSize() {
  const EngineTables &tables = *s_.engine;
  // The stripe size is touched only when the plan starts at entry 0 and holds a drive there;
  // drives added behind existing ones leave the controller's setting alone.
  if (tables.pages.first_new_drive != 0 || tables.ld_plan[0].raw_size == 0) return;
  CServerConnection &c = *s_.connection;
  // A refused command is a failed read as much as a missing reply.
  if (c.ReadControllerParameterBlock(Controller()) != 0 || get_u16le(&c.m_Buffer[kOldReplyStatus]) != 0) {
    Box(kConnectError, "", plat::BoxButtons::Ok, plat::BoxIcon::Error);
    return;
  }
  // Points into the connection's buffer, and the later write call is given no data of its own, so
  // no other command may run between the read and that write.
  uint8_t *block = &c.m_Buffer[kOldReplyData];
  const uint32_t stripe = s_.stripe_kb, cache_line = s_.cache_line_kb;
  bool changed;
  if (s_.engine->GetFirmwareNumber() < kFirmwareStripeMultiples) {
    // Older layout: the unit is the stripe in steps of 8 KB, 64 KB giving 8, and the multiples are
    // zeroed.
    const uint8_t unit = uint8_t(stripe / 8);
    changed = block[kParamUnit] != unit;
    block[kParamUnit] = unit;
    block[kParamCacheMultiple] = block[kParamStripeMultiple] = 0;
  } else {
    const uint32_t unit = cache_line / 8 ? cache_line / 8 : 1;
    const uint8_t a = uint8_t(stripe * 2 / unit), b = uint8_t(cache_line * 2 / unit);
    changed = !(block[kParamStripeMultiple] == a && block[kParamCacheMultiple] == b && block[kParamUnit] == unit);
    block[kParamUnit] = uint8_t(unit);
    block[kParamStripeMultiple] = a;
    block[kParamCacheMultiple] = b;
  }
  if (changed && c.WriteControllerParameterBlock(Controller()) != 0)
    Box(kConnectError, "", plat::BoxButtons::Ok, plat::BoxIcon::Error);
}

void ConfigCommit::RescanChangedDevices() {
  CServerConnection &c = *s_.connection;
  const ConfigEngine &engine = *s_.engine;
  bool rescan = false;
  for (int channel = 0; channel < engine.ChannelCount(); ++channel)
    for (int target = 0; target < engine.TargetsPerChannel(); ++target) {
      // A failed query says nothing about the device, so that target is skipped rather than taken
      // as missing.
      if (c.GetPhysDeviceInfo(Controller(), uint8_t(channel), uint8_t(target), 0) != 0) continue;
      const bool answers = c.m_Buffer[kDeviceAnswers] == 0;
      const int slot = engine.SlotOf(channel, target);
      // An address without a slot counts as not known, so a device answering there also calls for
      // a rescan.
      const bool known = slot >= 0 && engine.Devices()[size_t(slot)].present;
      if (answers != known) {
        rescan = true;
        // Leaves the current channel only; the remaining channels are still queried, and the
        // single scan follows at the end.
        break;
      }
    }
  if (rescan) c.ScanDevices();
}

int ConfigCommit::CommitAndShowInitialization() {
  plat::Interaction *ui = s_.app->m_Interaction;
  if (ui) ui->BeginWaitCursor();
  const int status = CommitConfiguration(0);
  // The wait cursor ends before the status is examined, so it is balanced on the early return and
  // not showing behind the error box.
  if (ui) ui->EndWaitCursor();
  // A write that did not go through has nothing to scan or initialise; one
  // the client refused itself has shown nothing yet.
  if (status == kWriteRefused) Box(texts::kCreateConfigurationFailed, "", plat::BoxButtons::Ok, plat::BoxIcon::Error);
  if (status != 0) return status;
  // ScanSysDevsWithWaitCursor.
  if (ui) ui->BeginWaitCursor();
  // A failed rescan is reported but does not stop the sequence: the configuration is already
  // written, so the initialisation dialog still opens and the commit's status of 0 is returned.
  if (s_.connection->ScanSysDevs() != 0) {
    char text[96];
    std::snprintf(text, sizeof text, texts::kServerError, s_.connection->m_LastServerError);
    Box(text, "", plat::BoxButtons::Ok, plat::BoxIcon::Error);
  }
  if (ui) ui->EndWaitCursor();
  if (s_.prompts) s_.prompts->RunInitLogDrv();
  return status;
}

} // namespace host
