// What the Physical Device Options dialog lists and writes, without
// widgets: the controller's devices with their transfer speed, width and
// tag value (the 16-byte device parameter record), what the two combos
// and the tag edit show for a selection, and the write of the chosen
// values to each selected device's own record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace san {

class CServerConnection;
struct ControllerDescription;

// The device parameter record: u16 tag value at 0, u16 speed in MHz at 2
// (0 asynchronous), u8 width in bits at 4; the rest passes through.
inline constexpr size_t kDeviceParameterSize = 16;
inline constexpr std::array<int, 6> kSpeedChoices = {0, 5, 10, 20, 40, 80};
inline constexpr std::array<int, 2> kWidthChoices = {8, 16};

class PhysDevOptionsModel {
public:
  struct Row {
    uint8_t channel = 0, target = 0;
    std::string model;                   // "%d.  %s": row number and product
    std::string speed, width, tag;       // columns 3-5
    int speed_mhz = 0, width_bits = 0, tag_value = 0;
  };

  // mode 0: every present device; 1: online (3) and hot-spare (16) ones.
  PhysDevOptionsModel(CServerConnection &link, const ControllerDescription &description, uint8_t controller,
                      int mode, int controller_type);

  // Load: one row per listed device whose parameters can be read (quietly).
  // Stops at the first row whose fill fails.
  void Load();
  const std::vector<Row> &Rows() const { return rows_; }
  bool Fibre() const { return fibre_; }

  // What the controls show for the selected rows (indexes in list order).
  struct Controls {
    bool ok = false;             // OK and Apply
    bool combos = false;         // speed and width enabled
    int speed_index = -1;        // -1: leave the combo as it is
    int width_index = -1;
    std::string tag;             // "" : leave the edit as it is
    // The speed of the one selected device when the choices lack it: the
    // combo offers it after them (speed_index kOwnSpeed) so it shows what
    // the drive reports. "" none.
    std::string own_speed;
  };
  // The speed index of the device's own speed, after the choices.
  static constexpr int kOwnSpeed = int(kSpeedChoices.size());
  Controls ControlsFor(const std::vector<int> &selected) const;

  // Apply: each selected device's own record read again, the tag value
  // replaced when tag is 1-229, speed and width replaced (not on fibre
  // types, where they stay as read; a speed of -1 or kOwnSpeed and a width
  // of -1 keep each device's own), and written back; the first failure
  // ends the walk. The rows written are read again. 0, -3 when nothing
  // was to be done (no selection, or an index outside the choices), or
  // the failing request's result.
  int Apply(const std::vector<int> &selected, int tag, int speed_index, int width_index);

private:
  // RowFill: columns 3-5 of row from the device's parameters. False when
  // they could not be read.
  bool RowFill(Row &row);

  CServerConnection &link_;
  const ControllerDescription &d_;
  uint8_t controller_;
  int mode_;
  int type_;
  bool fibre_;
  std::vector<Row> rows_;
};

} // namespace san
