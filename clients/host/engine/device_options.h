// Transfer options of a new-interface controller's physical devices: the
// 16-byte parameter record of requests 201 (read) and 200 (write), the
// speed and width tables with their texts, and what the Physical Device
// Options dialog lists, enables and writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {
class Interaction;
}

namespace host {

class CServerConnection;
struct ControllerViewTables;

inline constexpr size_t kPhysDevParameterSize = 16;
// Where the record lies in the connection's buffer, for both requests.
inline constexpr size_t kPhysDevParameterAt = 156;

// The record: u16 at 0 tag value (queue depth), u16 at 2 transfer speed
// in MHz, u8 at 4 transfer width in bits (1 for a serial link); every
// other byte goes back as read.
struct PhysDevParameters {
  uint16_t tag = 0;
  uint16_t speed = 0;
  uint8_t width = 0;
  std::array<uint8_t, kPhysDevParameterSize> raw{};
  static PhysDevParameters Decode(std::span<const uint8_t, kPhysDevParameterSize> bytes);
  void Encode(std::span<uint8_t, kPhysDevParameterSize> bytes) const;
};

// Transfer speeds in MHz; the last one only with capability bit 8.
inline constexpr std::array<int, 7> kTransferSpeeds{0, 5, 10, 20, 40, 80, 160};
inline constexpr uint32_t kCapabilityFastSpeeds = 0x100;
inline constexpr std::array<int, 2> kTransferWidths{8, 16};
inline constexpr int kSerialWidth = 1;

inline constexpr const char *kDeviceOptionsCaption = "Physical Device Options";
inline constexpr const char *kRebootNotice = "Changes will be effective only on next reboot.";
inline constexpr const char *kTagNotANumber = "Please enter an integer.";
inline constexpr const char *kTagRange = "Please enter an integer between 0 and 255.";
inline constexpr int kMaxTagValue = 255;

// FormatTransferRate: "ASYNC" for speed 0, else "%dMB/Sec" of speed x
// factor (speed / 10 when the factor is 0).
std::string FormatTransferRate(int speed, int factor);
// "%d Bits".
std::string FormatWidth(int width);

// One listed device: its address and the texts of its six columns.
struct DeviceOptionRow {
  uint8_t channel = 0;
  uint8_t target = 0;
  std::string model; // "%d.  %s": running number and model text
  std::string speed, width, tag;
  int speed_mhz = 0; // the speed as the record holds it
};

// The dialog's controls as the rules leave them.
struct DeviceOptionControls {
  std::vector<std::string> widths, speeds;
  int width = -1, speed = -1; // selected entries, -1 none
  bool width_enabled = false, speed_enabled = false, tag_enabled = false, ok_enabled = false;
  std::string tag;
};

class PhysDevOptionsModel {
public:
  // fast_speeds: capability bit 8, the 160 MHz entry listed.
  PhysDevOptionsModel(CServerConnection &link, uint8_t controller, bool fast_speeds);

  // LoadRows: a row for each present device cell in channel, then target
  // order (after a configuration only online disks and hot spares); a
  // device whose record cannot be read ends the list there.
  void LoadRows(const ControllerViewTables &tables, bool after_configuration);
  // The record of the row's device into its speed, width and tag texts:
  // 0, or -1 when it could not be read (the texts stay).
  int FillDeviceRow(DeviceOptionRow &row);

  // A change of the list's selection: the rows now selected, and whether
  // the change selected a row.
  void OnDeviceSelection(const std::vector<int> &selected, bool added);
  // A width chosen in the width list.
  void OnWidthChange(int index);
  // A speed chosen in the speed list.
  void OnSpeedChange(int index);

  // ApplyChanges: writes the selected devices' speed and width (the
  // entries chosen in their enabled lists; a list with nothing chosen, or
  // the device's own speed that the table lacks, keeps each device's own
  // value; never to a serial device) and the tag,
  // between one lock and one unlock. 1 done (also with nothing selected),
  // after the reboot notice when something was written; 0 stay: the tag
  // text was refused (its box), or the lock or a write was refused (no
  // notice, the rows read again).
  int ApplyChanges(const std::string &tag_text, const std::vector<int> &selected, plat::Interaction *ui);
  // The selected rows read again.
  void RereadRows(const std::vector<int> &selected);

  const std::vector<DeviceOptionRow> &Rows() const { return rows_; }
  const DeviceOptionControls &Controls() const { return controls_; }
  int SpeedCount() const { return speed_count_; }

private:
  void FillSpeedList(int factor);
  void StandardWidths();
  void SelectSingle(const DeviceOptionRow &row);
  bool IsSerial(const DeviceOptionRow &row) const;

  CServerConnection &link_;
  uint8_t controller_;
  int speed_count_;
  // The speed (MHz) of the device shown alone when the table lacks it: the
  // speed list offers it after the table's, so the list shows what the
  // drive reports. -1 none.
  int own_speed_ = -1;
  std::vector<DeviceOptionRow> rows_;
  DeviceOptionControls controls_;
};

} // namespace host
