// What the Controller Options sheet reads and writes besides the
// parameter block: the SCSI channels' transfer settings (one device's
// 16-byte parameter record per channel), the fibre host ports the Speeds
// page lists, and the Apply sequence that writes it all and resets.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace san {

class CServerConnection;
class ControllerParamBlock;

inline constexpr int kMaxScsiChannels = 6;
inline constexpr uint8_t kNoSetting = 255;
// The "no more devices" status of a device query; compared masked
// (new-interface statuses arrive with bit 15 set).
inline constexpr uint16_t kNoMoreDevicesStatus = 0x0124;

// One channel's transfer setting; 255 in a field: none.
struct ChannelSetting {
  uint16_t speed = kNoSetting; // MHz: 0 asynchronous, 5, 10, 20, 40
  uint8_t width = kNoSetting;  // bits: 8 or 16
  uint8_t target = kNoSetting; // the device whose record was read
  bool Held() const { return speed != kNoSetting; }
};
using ChannelSettings = std::array<ChannelSetting, kMaxScsiChannels>;

// The SCSI Parameters page's opening: which boxes it shows and enables
// and what each channel holds.
struct ChannelDiscovery {
  int shown = 0;                           // boxes shown (information byte 176, at most 6)
  std::array<bool, kMaxScsiChannels> enabled{};
  int absent = 0;                          // channels counted without a device
  ChannelSettings settings;
};

// DiscoverChannels: reads the current controller's information, then per
// channel the first direct-access device's parameter record (queries are
// quiet). A query failure other than "no more devices" ends the discovery
// with what was found; a channel whose search runs backwards or past its
// target count ends without a setting. Returns 0, or the information
// read's result (nothing shown then).
int DiscoverChannels(CServerConnection &c, ChannelDiscovery &out);

// The label of a setting: "ASYNC", or speed x (width / 8) "MB/Sec".
std::string TransferText(const ChannelSetting &s);

// A host port of the Speeds page.
struct HostPort {
  int controller = 0;
  int port = 0;
  std::string name;
  int SpeedByte() const { return 74 + 2 * controller + port; }
};
// ChooseHostPorts: the ports shown for information byte 8 (ports per
// controller), the dual-controller word (byte 532) and this controller's
// number (byte 0). Another byte 8 keeps previous.
std::vector<HostPort> ChooseHostPorts(uint8_t ports_per_controller, uint32_t dual_word, uint8_t this_controller,
                                      const std::vector<HostPort> &previous);
std::vector<HostPort> FirstOpeningPorts(uint8_t this_controller);
// "AutoNego", "1 Gb/sec" ... "10 Gb/sec"; empty for other codes.
const char *LinkSpeedName(int code);

// ApplyControllerOptions: the sheet's Apply. Writes the edited block
// (quiet), then for SCSI types each channel with a setting, then resets
// when a reset field changed, and says "Controller Options save complete"
// unless the reset failed. A block write refused by the controller or by
// the server shows "Error: Controller Options changes rejected, code
// 0x%04x" and stops; a transport failure stops silently after the
// connection's own box. Returns 0, the write's result, or the reset's.
int ApplyControllerOptions(CServerConnection &c, ControllerParamBlock &edited, const ControllerParamBlock &reference,
                           int type_code, const ChannelSettings &channels);

} // namespace san
