// The controller window's reload: the controller list, the information of
// the controller shown, the description it writes (and its copies in the
// connection and the engine), the channel layout of a first load and the
// window's label; then the devices (card_devices.cpp).
#include <algorithm>
#include <cstdio>

#include "clients/san/card/card_model.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

// Controller information reply bytes (GetControllerInfoNew, header included).
constexpr size_t kInfoLogicalDrives = 26, kInfoFirmwareLow = 28, kInfoFirmwareHigh = 29, kInfoChannels = 36,
                 kInfoSubKind = 37, kInfoTargets = 38, kInfoStripeBytes = 56, kInfoCacheLineBytes = 68,
                 kInfoTypeCode = 109, kInfoCapability = 110, kInfoFaultMask = 117;
constexpr uint16_t kCapabilityBattery = 0x0001, kCapabilityFsi = 0x0100;
// Both ends are included: type codes 98 to 109 are accepted, and a listed controller outside them
// is passed over.
constexpr uint8_t kFamilyFirstType = 98, kFamilyLastType = 109;
// Full controller information (GetCurrentControllerInfo), data offsets.
constexpr size_t kFullLogicalDrives = 160, kFullChannels = 176, kFullTargetsOfChannel = 180, kFullGroups = 474;
// Each offset holds a 16-bit word; a nonzero value in one of them is enough to set LongOpRunning.
constexpr size_t kFullLongOps[] = {400, 402, 406, 408, 410};
constexpr size_t kParamStripeCode = 6; // logical-device parameters: the stripe-size code

// Takes an int so that the limit applies before narrowing to a byte. The result bounds loops over
// the fixed channels array, so a larger count in a reply must not get past here.
uint8_t ClampChannels(int n) { return uint8_t(std::clamp(n, 0, kMaxCellChannels)); }
uint8_t ClampTargets(int n) { return uint8_t(std::clamp(n, 0, kMaxCellTargets)); }

} // namespace

int MapLogicalDriveState(uint8_t state, bool fsi) { return common::LogDrvStateIndex(state, fsi); }

// Only copies settings and derives geometry; the requests start with Refresh. With the default
// metrics of 13 and 6, vStep is 17, hStep 24, leftMargin 12 and topMargin 19; 16 targets per
// column give a column height of 256 and a channel box of 286. The four references must outlive
// the model.
CardModel::CardModel(CClientApp &app, CServerConnection &link, ControllerDescription &description,
                     ServerRecords &servers, Metrics metrics)
    : app_(app), link_(link), d_(description), servers_(servers) {
  controller = app.m_nController;
  server = app.m_nServer;
  // At least 1, because LayOutChannels divides by it.
  targetsPerColumn = std::clamp(app.settings.targets_per_column, 1, kMaxCellTargets);
  textHeight = metrics.text_height;
  avgCharWidth = metrics.avg_char_width;
  vStep = textHeight * 4 / 3;
  hStep = 4 * avgCharWidth;
  leftMargin = 2 * avgCharWidth;
  topMargin = avgCharWidth + textHeight;
  textOffset = avgCharWidth;
  columnHeight = targetsPerColumn * kRowPitch;
  channelBoxHeight = columnHeight + 30;
}

void CardModel::ReportConnectError(int server_index) {
  app_.ShowBox("Server: " + servers_.ServerName(server_index) +
                   "\n\nError while connecting the server.\nPlease check the server connection and restart the "
                   "command.",
               plat::BoxIcon::Error);
}

// Runs the reload in a fixed order: controller list, description, its copies in the connection and
// engine, label, devices. Each step uses what the one before it stored, and the first failure ends
// the run with -1.
int CardModel::Refresh() {
  app_.m_bManualExpandAllowed = 1;
  app_.m_bAssistedExpandAllowed = 1;
  if (ConfigEngine *engine = app_.Context().engine) engine->Wizard().LdPageRefresh = 3;
  needsRedraw = 1;
  plat::Interaction *ui = app_.Interaction();
  if (ui) ui->BeginWaitCursor();
  unconfiguredDrivePresent = 0;
  // Every return below goes through this, so the wait cursor is ended on failure as well as
  // success.
  const auto done = [&](int result) {
    if (ui) ui->EndWaitCursor();
    return result;
  };
  if (link_.GetControllerList() != 0) {
    loadFailed = 1;
    ReportConnectError(server);
    return done(-1);
  }
  // Byte 8 counts the 4-byte entries after the 16-byte head: three controllers make 28 bytes. The
  // list must be handed over before the next request reuses m_Buffer, and before a first load,
  // which walks ComboControllers.
  const size_t count = link_.m_Buffer[8];
  servers_.LoadControllers(server, std::span<const uint8_t>(link_.m_Buffer.data(), 16 + 4 * count), link_);

  // Only a first load sets this again, so the cage rectangle and content width are computed just
  // then and kept by later reloads.
  layoutChanged = 0;
  if (firstLoad ? FirstLoadDescription() != 0 : LaterLoadDescription() != 0) return done(-1);
  // The connection's requests and the engine's plans follow the description.
  PublishToConnection(d_, link_);
  if (ConfigEngine *engine = app_.Context().engine) {
    engine->SetEngineLimits(EngineLimitsOf(d_, typeCode));
    engine->SetCurrentController(d_.FirmwareNumber, uint8_t(d_.ConfigurationKind));
  }

  char label[160];
  std::snprintf(label, sizeof label, "%s, %s-%d", servers_.ServerName(server).c_str(), "Controller", controller);
  app_.m_szControllerLabel = label;
  const std::string user = app_.GetCurrentUserName();
  windowTitle = "Controller View (" + app_.m_szControllerLabel + ", " + user + ")";
  // The administrator mode is taken over only when the connection's user is the one in the
  // settings; otherwise g_bAdminMode keeps its value.
  if (user == app_.settings.user_name) g_bAdminMode = app_.m_bAdministrator;

  if (LoadDevices() != 0) return done(-1);
  contentHeight = topMargin + cageHeight;
  if (layoutChanged) {
    cageRect = {leftMargin, topMargin, cageWidth, topMargin + channelBoxHeight};
    contentWidth = cageWidth + leftMargin + textHeight;
  }
  return done(0);
}

// The first load: the information of every combo entry, the description
// from the one shown, the channel layout.
int CardModel::FirstLoadDescription() {
  // Every combo entry is queried, though only the one equal to controller fills the description,
  // so a failed query for another entry also fails the load. firstLoad stays set on failure, and
  // the next Refresh then starts from here again.
  bool found = false;
  for (uint8_t number : servers_.ComboControllers()) {
    if (link_.GetControllerInfoNew(number) != 0) {
      app_.ReportServerConnectError(nullptr, app_.m_nServer);
      return -1;
    }
    // A reference into the connection's shared buffer, not a copy: the fields needed must be read
    // before the next request overwrites them.
    const auto &b = link_.m_Buffer;
    if (b[kInfoTypeCode] < kFamilyFirstType || b[kInfoTypeCode] > kFamilyLastType || number != controller) continue;
    found = true;
    typeCode = b[kInfoTypeCode];
    d_.ChannelCount = ClampChannels(b[kInfoChannels]);
    d_.TargetsPerChannel = ClampTargets(b[kInfoTargets]);
    d_.ChannelFaultMask = b[kInfoFaultMask];
    d_.ControllerLogicalDriveCount = b[kInfoLogicalDrives];
    d_.ControllerCapabilityWord = proto::get_u16le(&b[kInfoCapability]);
    app_.m_bBbuPresent = d_.ControllerCapabilityWord & kCapabilityBattery ? 1 : 0;
    // High byte first: 7 and 40 give 7 * 256 + 40 = 1832.
    d_.FirmwareNumber = uint16_t(b[kInfoFirmwareHigh] << 8 | b[kInfoFirmwareLow]);
    const uint8_t sub_kind = b[kInfoSubKind];
    d_.StripeSizeTable = kStripeSizeTable;
    d_.StripeSizeCount = int(kStripeSizeTable.size());
    SetDescriptionLimits(d_, d_.FirmwareNumber, sub_kind);
    // The daemon marks every controller it drives as new-interface; an
    // older firmware still takes the old commands.
    d_.FsiMode = (d_.ControllerCapabilityWord & kCapabilityFsi) && d_.ConfigurationKind == kConfigKindFsi;
    PublishToConnection(d_, link_); // the requests below take their form from it
    // Clears the whole array, so channels beyond ChannelCount have no targets.
    for (ChannelLayout &channel : channels) channel = {};
    if (!d_.FsiMode) {
      // Bytes to KB: 65536 becomes 64.
      stripeKB = proto::get_u32le(&b[kInfoStripeBytes]) >> 10;
      cacheLineKB = proto::get_u32le(&b[kInfoCacheLineBytes]) >> 10;
      // This reply has one target count for all channels; the other branch reads a count for each
      // channel.
      for (int c = 0; c < d_.ChannelCount; ++c) channels[size_t(c)].targets = d_.TargetsPerChannel;
      d_.ConfigurationPresent = d_.ControllerLogicalDriveCount != 0;
      d_.LongOpRunning = 0;
    } else {
      link_.m_OverTemperatureStop = 0;
      // Logical drive 0 may not exist: its refusal is no news.
      link_.m_QuietFirmwareError = 1;
      // A refusal leaves AppliedStripeSize as it was and does not fail the load.
      if (link_.GetLogDevParameter(uint8_t(controller), 0) == 0) {
        const uint8_t code = link_.m_Buffer[proto::kNcmdData + kParamStripeCode];
        d_.AppliedStripeSize = CServerConnection::DecodeSizeCode(code);
      }
      // Switched off again before the next request, so that only the query for drive 0 runs
      // quietly.
      link_.m_QuietFirmwareError = 0;
      if (link_.GetCurrentControllerInfo() != 0) {
        app_.ReportServerConnectError(nullptr, app_.m_nServer);
        return -1;
      }
      ReadFsiInformation(true);
    }
    // Needs the final channel count and targets, which the FSI branch replaces with those of the
    // full information.
    LayOutChannels();
  }
  // Reached when the controller is not in the list or its type code is outside the accepted range;
  // both end in the connection box.
  if (!found) {
    ReportConnectError(server);
    return -1;
  }
  firstLoad = 0;
  layoutChanged = 1;
  cageHeight = channelBoxHeight + 2;
  return 0;
}

// Updates only what can change between loads: capability word, fault mask, drive count,
// configuration and long operations. Firmware, type code and channel layout stay from the first
// load, and so does FsiMode, which picks the branch here even if the capability word has changed.
int CardModel::LaterLoadDescription() {
  if (link_.GetControllerInfoNew(uint8_t(controller)) != 0) {
    app_.ReportServerConnectError(nullptr, app_.m_nServer);
    return -1;
  }
  const auto &b = link_.m_Buffer;
  d_.ControllerCapabilityWord = proto::get_u16le(&b[kInfoCapability]);
  d_.ChannelFaultMask = b[kInfoFaultMask];
  if (!d_.FsiMode) {
    d_.ControllerLogicalDriveCount = b[kInfoLogicalDrives];
    d_.ConfigurationPresent = d_.ControllerLogicalDriveCount != 0;
    return 0;
  }
  if (link_.GetCurrentControllerInfo() != 0) {
    app_.ReportServerConnectError(nullptr, app_.m_nServer);
    return -1;
  }
  ReadFsiInformation(false);
  return 0;
}

// The full information of an FSI controller: configuration present,
// logical drives, long operations; on a first load the channels' targets.
void CardModel::ReadFsiInformation(bool first_load) {
  // Points into the shared buffer, so the full information must be the latest reply and no request
  // may come before the last read.
  const uint8_t *info = &link_.m_Buffer[proto::kNcmdData];
  d_.ConfigurationPresent = proto::get_u16le(info + kFullGroups);
  d_.ControllerLogicalDriveCount = proto::get_u16le(info + kFullLogicalDrives);
  d_.LongOpRunning = 0;
  // The flag is cleared first and then gathers the words, so one running operation is enough and
  // an ended one does not linger.
  for (size_t at : kFullLongOps) d_.LongOpRunning |= proto::get_u16le(info + at) != 0;
  if (!first_load) return;
  d_.ChannelCount = ClampChannels(info[kFullChannels]);
  for (int c = 0; c < kMaxCellChannels; ++c)
    channels[size_t(c)].targets = c < d_.ChannelCount ? ClampTargets(info[kFullTargetsOfChannel + size_t(c)]) : 0;
}

// Rounds the columns up: 17 targets at 16 per column give (17 + 15) / 16 = 2 columns, a box of 2 *
// 55 + 16 = 126 and 132 pixels of cage with the gap. A channel without targets still gets a
// 16-pixel box.
void CardModel::LayOutChannels() {
  cageWidth = 0;
  for (int c = 0; c < d_.ChannelCount; ++c) {
    ChannelLayout &channel = channels[size_t(c)];
    channel.columns = uint8_t((channel.targets + targetsPerColumn - 1) / targetsPerColumn);
    channel.box_width = uint16_t(channel.columns * kColumnPitch + 16);
    cageWidth += channel.box_width + 6;
  }
  // A single channel gets a cage two boxes wide: one column makes a box of 71 and a cage of 154
  // instead of 77. With no channels the cleared first entry leaves 12.
  if (d_.ChannelCount < 2) cageWidth = 2 * channels[0].box_width + 12;
}

} // namespace san
