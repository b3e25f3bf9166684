// kiv2cl-kcf-save: kiv2cl's configuration file without a window. Signs on
// to kivserv as an administrator, describes one controller as the
// controller view does (its information, its devices one address after
// another, its configuration groups), loads the configuration editor and
// saves the controller's configuration as a ".kcf" file; then reads the
// file back as Open Configuration would.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "clients/host/config/config_transport.h"
#include "clients/host/config/kcf_file.h"
#include "clients/host/link/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/wizard/wizard_record.h"
#include "clients/platform/sockets.h"
#include "demo/host_one_server.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace {

using namespace host;

// GetControllerInfoNew reply bytes (header included).
constexpr size_t kInfoFirmwareLow = 28, kInfoFirmwareHigh = 29, kInfoChannels = 36, kInfoTargets = 38,
                 kInfoTypeCode = 109;
// GetPhysDevInfoValid data bytes.
constexpr size_t kDevChannel = 1, kDevTarget = 2, kDevPresent = 4, kDevBlocks = 52, kDevInquiry = 128;

// The device table and drive items of the controller view: each present
// device, members of an array shown as such, hot spares as spares.
void DescribeDevices(CServerConnection &link, uint8_t controller, ControllerViewTables &view) {
  const int channels = view.limits.channel_count, targets = view.limits.targets_per_channel;
  for (int c = 0; c < channels; ++c)
    for (int t = 0; t < targets; ++t) {
      link.m_Quiet = 1; // past the last device the controller answers "no more devices"
      if (link.GetPhysDevInfoValid(controller, uint8_t(c), uint8_t(t), 0, false) != 0) continue;
      const uint8_t *d = &link.m_Buffer[proto::kNcmdData];
      if (d[kDevChannel] != c || d[kDevTarget] != t || !d[kDevPresent]) continue;
      PhysicalDeviceEntry &e = view.devices[size_t(c * targets + t)];
      e.present = 1;
      e.device_type = d[kDevInquiry] & 0x1F;
      e.size = proto::get_u32le(d + kDevBlocks);
      CDiskItem &item = view.drive_items[size_t(c) * kDriveItemTargets + size_t(t)];
      item.present = 1;
      item.channel = c;
      item.target = t;
      item.size = e.size >> kSizeShift;
      item.state = link.FindArrayMember(uint8_t(c), uint8_t(t)) ? kDriveOnline : kDriveUnconfigured;
      for (size_t i = 0; i < link.m_HotSpareCount && i < kMaxHotSpares; ++i)
        if (link.m_HotSpares[i].m_Channel == uint32_t(c) && link.m_HotSpares[i].m_Target == uint32_t(t))
          item.state = kDriveHotSpare;
    }
}

} // namespace

int main(int argc, char **argv) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc < 4 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... kiv2cl-kcf-save <port> <user> <file.kcf> [controller]\n");
    return 2;
  }
  if (plat::LoadSocketLibrary() != 0) return 1;
  demo::PrintedBoxes boxes;
  demo::OneServer servers;
  CClientApp app;
  app.m_Interaction = &boxes;
  app.m_GlobalStatus = &servers;
  app.m_DataPort = uint16_t(std::atoi(argv[1]));
  app.m_UserNames = {argv[2]};
  app.m_Passwords = {password};
  CServerConnection link{app};
  if (link.Login(argv[2], password) != 0) {
    std::fprintf(stderr, "%s: sign-on refused\n", argv[2]);
    return 1;
  }
  app.m_Administrator = (link.m_Buffer[10] & 2) ? link.m_Buffer[10] & 1 : 0;
  const uint8_t controller = uint8_t(argc > 4 ? std::atoi(argv[4]) : 0);
  if (link.GetControllerInfoNew(controller) != 0) {
    std::fprintf(stderr, "controller %u: no information\n", controller);
    return 1;
  }
  const uint32_t firmware = uint32_t(link.m_Buffer[kInfoFirmwareHigh]) << 8 | link.m_Buffer[kInfoFirmwareLow];
  ControllerViewTables view;
  view.limits = EngineLimits::ForController(int(firmware), true, link.m_Buffer[kInfoChannels],
                                            link.m_Buffer[kInfoTargets]);
  view.controller_type = link.m_Buffer[kInfoTypeCode];
  view.controller_name = "controller " + std::to_string(controller);
  app.m_CurrentController = controller;
  link.m_NewInterface = 1;
  link.m_ConfigKind = kConfigNew;
  link.m_FirmwareNumber = firmware;
  link.m_TargetsPerChannel = uint32_t(view.limits.targets_per_channel);
  link.m_NewerThan609 = firmware > 0x609 ? 1 : 0;
  link.SetLockState();
  if (link.ReadConfiguration(controller) != 0) {
    std::fprintf(stderr, "controller %u: configuration unreadable\n", controller);
    return 1;
  }
  view.newer_than_609 = int(link.m_NewerThan609);
  DescribeDevices(link, controller, view);

  ConfigEngine engine(link, view);
  engine.SetCurrentController(int(firmware), view.limits.interface_kind);
  WizardRecord wizard;
  ConnectionConfigTransport transport(link, engine, wizard);
  engine.SetNewConfigTransport(&transport);
  EditorSurroundings surroundings{&link, &engine, &view, &wizard, &app};
  CConfigEditor displayed(surroundings), working(surroundings);
  displayed.channels = working.channels = view.limits.channel_count;
  displayed.targets_per_channel = working.targets_per_channel = view.limits.targets_per_channel;
  displayed.ReloadAll();
  // Shared mode: newer firmware and no group of more than one array.
  view.shared_mode = view.newer_than_609;
  for (int i = 0; i < displayed.GetConfigCount(); ++i)
    if (displayed.GetConfigAt(i)->arrays.size() > 1) view.shared_mode = 0;
  // The spare list Save Configuration refills from the view's hot spares.
  engine.spares = {};
  for (const CDiskItem &d : view.drive_items)
    if (d.present && d.state == kDriveHotSpare && engine.spares[0] < kMaxSpares)
      engine.spares[++engine.spares[0]] = uint32_t(d.channel * view.limits.targets_per_channel + d.target);

  KcfFile file(KcfSurroundings{surroundings, &displayed, &working});
  std::string text;
  const int left_out = file.SaveConfigurationFile(text);
  std::ofstream(argv[3], std::ios::binary) << text;
  std::printf("controller %u (firmware %u.%02u, %s mode): %zu bytes saved to %s, %d element(s) left out\n", controller,
              firmware >> 8, firmware & 0xFF, view.shared_mode ? "shared" : "private", text.size(), argv[3], left_out);
  const int read = file.ReadConfigurationFile(text);
  std::printf("read back: %s, %d configuration group(s), %u logical drive(s)\n",
              read == 0 ? "valid" : "Incompatible file error", working.GetConfigCount(), link.m_LogicalDriveCount);
  link.Disconnect();
  return read == 0 ? 0 : 1;
}
