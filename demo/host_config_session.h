// kiv2cl's configuration of one controller without a window, as the demo
// probe and the configuration benchmark use it: signs on to kivserv as an
// administrator, describes the controller as the controller view does (its
// information, its devices one address after another, its configuration
// groups), and loads the configuration editor and the ".kcf" file over it.
#pragma once

#include <cstdio>
#include <string>

#include "clients/host/engine/config_transport.h"
#include "clients/host/files/kcf_file.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/engine/wizard_record.h"
#include "demo/host_one_server.h"
#include "demo/printed_boxes.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace demo {

class HostConfigSession {
public:
  // GetControllerInfoNew reply bytes (header included).
  static constexpr size_t kInfoFirmwareLow = 28, kInfoFirmwareHigh = 29, kInfoChannels = 36, kInfoTargets = 38,
                          kInfoTypeCode = 109;
  // GetPhysDevInfoValid data bytes.
  static constexpr size_t kDevChannel = 1, kDevTarget = 2, kDevPresent = 4, kDevBlocks = 52, kDevInquiry = 128;

  HostConfigSession() {
    app.m_Interaction = &boxes;
    app.m_GlobalStatus = &servers;
  }
  ~HostConfigSession() { link.Disconnect(); }
  HostConfigSession(const HostConfigSession &) = delete;
  HostConfigSession &operator=(const HostConfigSession &) = delete;

  // Signs on to kivserv on 127.0.0.1:port. False (with the reason printed)
  // when the sign-on is refused.
  bool SignOn(uint16_t port, const char *user, const char *password) {
    app.m_DataPort = port;
    app.m_UserNames = {user};
    app.m_Passwords = {password};
    if (link.Login(user, password) != 0) {
      std::fprintf(stderr, "%s: sign-on refused\n", user);
      return false;
    }
    app.m_Administrator = (link.m_Buffer[10] & 2) ? link.m_Buffer[10] & 1 : 0;
    return true;
  }

  // The controller's information, limits and lock state; then Load. False
  // (with the reason printed) when a read failed.
  bool Describe(uint8_t number) {
    controller = number;
    if (link.GetControllerInfoNew(controller) != 0) {
      std::fprintf(stderr, "controller %u: no information\n", controller);
      return false;
    }
    firmware = uint32_t(link.m_Buffer[kInfoFirmwareHigh]) << 8 | link.m_Buffer[kInfoFirmwareLow];
    view.limits = host::EngineLimits::ForController(int(firmware), true, link.m_Buffer[kInfoChannels],
                                                    link.m_Buffer[kInfoTargets]);
    view.controller_type = link.m_Buffer[kInfoTypeCode];
    view.controller_name = "controller " + std::to_string(controller);
    app.m_CurrentController = controller;
    link.m_NewInterface = 1;
    link.m_ConfigKind = host::kConfigNew;
    link.m_FirmwareNumber = firmware;
    link.m_TargetsPerChannel = uint32_t(view.limits.targets_per_channel);
    link.m_NewerThan609 = firmware > 0x609 ? 1 : 0;
    link.SetLockState();
    view.newer_than_609 = int(link.m_NewerThan609);
    engine.SetCurrentController(int(firmware), view.limits.interface_kind);
    engine.SetNewConfigTransport(&transport);
    displayed.channels = working.channels = view.limits.channel_count;
    displayed.targets_per_channel = working.targets_per_channel = view.limits.targets_per_channel;
    return Load();
  }

  // The controller's configuration as it is now: the connection's tables,
  // the view's devices, the displayed editor, the view's shared mode and
  // the spare list Save Configuration refills from the view's hot spares.
  bool Load() {
    if (link.ReadConfiguration(controller) != 0) {
      std::fprintf(stderr, "controller %u: configuration unreadable\n", controller);
      return false;
    }
    DescribeDevices();
    displayed.ReloadAll();
    // Shared mode: newer firmware and no group of more than one array.
    view.shared_mode = view.newer_than_609;
    for (int i = 0; i < displayed.GetConfigCount(); ++i)
      if (displayed.GetConfigAt(i)->arrays.size() > 1) view.shared_mode = 0;
    engine.spares = {};
    for (const host::CDiskItem &d : view.drive_items)
      if (d.present && d.state == host::kDriveHotSpare && engine.spares[0] < host::kMaxSpares)
        engine.spares[++engine.spares[0]] = uint32_t(d.channel * view.limits.targets_per_channel + d.target);
    return true;
  }

  host::CClientApp app;
  PrintedBoxes boxes;
  OneServer servers;
  host::CServerConnection &link = app.Link();
  uint8_t controller = 0;
  uint32_t firmware = 0;
  host::ControllerViewTables view;
  host::ConfigEngine engine{link, view};
  host::WizardRecord wizard;
  host::ConnectionConfigTransport transport{link, engine, wizard};
  host::EditorSurroundings surroundings{&link, &engine, &view, &wizard, &app};
  host::CConfigEditor displayed{surroundings}, working{surroundings};
  host::KcfFile file{host::KcfSurroundings{surroundings, &displayed, &working}};

private:
  // The device table and drive items of the controller view: each present
  // device, members of an array shown as such, hot spares as spares.
  void DescribeDevices() {
    const int channels = view.limits.channel_count, targets = view.limits.targets_per_channel;
    view.devices = {};
    view.drive_items = {};
    for (int c = 0; c < channels; ++c)
      for (int t = 0; t < targets; ++t) {
        link.m_Quiet = 1; // past the last device the controller answers "no more devices"
        if (link.GetPhysDevInfoValid(controller, uint8_t(c), uint8_t(t), 0, false) != 0) continue;
        const uint8_t *d = &link.m_Buffer[proto::kNcmdData];
        if (d[kDevChannel] != c || d[kDevTarget] != t || !d[kDevPresent]) continue;
        host::PhysicalDeviceEntry &e = view.devices[size_t(c * targets + t)];
        e.present = 1;
        e.device_type = d[kDevInquiry] & 0x1F;
        e.size = proto::get_u32le(d + kDevBlocks);
        host::CDiskItem &item = view.drive_items[size_t(c) * host::kDriveItemTargets + size_t(t)];
        item.present = 1;
        item.channel = c;
        item.target = t;
        item.size = e.size >> host::kSizeShift;
        item.state = link.FindArrayMember(uint8_t(c), uint8_t(t)) ? host::kDriveOnline : host::kDriveUnconfigured;
        for (size_t i = 0; i < link.m_HotSpareCount && i < host::kMaxHotSpares; ++i)
          if (link.m_HotSpares[i].m_Channel == uint32_t(c) && link.m_HotSpares[i].m_Target == uint32_t(t))
            item.state = host::kDriveHotSpare;
      }
  }
};

} // namespace demo
