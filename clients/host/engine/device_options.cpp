/*
 * Models the dialog that shows and changes tag, speed and width of a controller's physical
 * devices. LoadRows reads one record per listed device into rows_; a selection then fills
 * controls_ from one row, the width and speed handlers adjust controls_, and ApplyChanges writes
 * the choices to the selected devices. Records travel through the link's buffer, so each is
 * decoded straight after its read and encoded straight before its write. Rows are filled only from
 * records read, so a successful apply leaves them as they were.
 */
#include "clients/host/engine/device_options.h"

#include <algorithm>
#include <cstring>

#include "clients/host/engine/engine_types.h"
#include "clients/host/engine/typed_integer.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/interaction.h"
#include "protocol/bytes.h"

namespace host {
namespace {

constexpr size_t kTagAt = 0, kSpeedAt = 2, kWidthAt = 4;
constexpr const char *kSerialSpeedText = "100MB/Sec";

// A view into the link's buffer, not a copy: encoding through it puts the record in place for
// SetPhysDevParameter.
std::span<uint8_t, kPhysDevParameterSize> RecordIn(CServerConnection &link) {
  return std::span<uint8_t, kPhysDevParameterSize>(&link.m_Buffer[kPhysDevParameterAt], kPhysDevParameterSize);
}

int IndexOf(const std::vector<std::string> &list, const std::string &text) {
  const auto at = std::find(list.begin(), list.end(), text);
  return at == list.end() ? -1 : int(at - list.begin());
}

} // namespace

PhysDevParameters PhysDevParameters::Decode(std::span<const uint8_t, kPhysDevParameterSize> bytes) {
  PhysDevParameters p;
  // The whole record is kept in raw, so Encode can put back the bytes that have no field here.
  std::copy(bytes.begin(), bytes.end(), p.raw.begin());
  p.tag = proto::get_u16le(&bytes[kTagAt]);
  p.speed = proto::get_u16le(&bytes[kSpeedAt]);
  p.width = bytes[kWidthAt];
  return p;
}

void PhysDevParameters::Encode(std::span<uint8_t, kPhysDevParameterSize> bytes) const {
  std::copy(raw.begin(), raw.end(), bytes.begin());
  proto::put_u16le(&bytes[kTagAt], tag);
  proto::put_u16le(&bytes[kSpeedAt], speed);
  bytes[kWidthAt] = width;
}

// The factor is the width in bytes, so speed 80 at 16 bits gives 80 * 2, "160MB/Sec". Factor 0,
// from a width below 8 bits, divides instead: 1000 / 10 gives "100MB/Sec".
std::string FormatTransferRate(int speed, int factor) {
  if (speed == 0) return "ASYNC";
  return std::to_string(factor == 0 ? speed / 10 : speed * factor) + "MB/Sec";
}

std::string FormatWidth(int width) { return std::to_string(width) + " Bits"; }

PhysDevOptionsModel::PhysDevOptionsModel(CServerConnection &link, uint8_t controller, bool fast_speeds)
    : link_(link), controller_(controller), speed_count_(fast_speeds ? 7 : 6) {
  StandardWidths();
}

void PhysDevOptionsModel::StandardWidths() {
  controls_.widths.clear();
  for (int w : kTransferWidths) controls_.widths.push_back(FormatWidth(w));
  controls_.width = -1;
}

void PhysDevOptionsModel::LoadRows(const ControllerViewTables &tables, bool after_configuration) {
  rows_.clear();
  const int channels = tables.limits.channel_count, targets = tables.limits.targets_per_channel;
  for (int c = 0; c < channels; ++c)
    for (int t = 0; t < targets; ++t) {
      // Devices are stored channel by channel: with 16 targets, channel 1 target 3 is cell 19. The
      // first cell past the table ends the listing.
      const int cell = c * targets + t;
      if (cell >= kMaxSlots) return;
      const PhysicalDeviceEntry &e = tables.devices[size_t(cell)];
      if (!e.present) continue;
      if (after_configuration && e.state != kMarkMember && e.state != kMarkHotSpare) continue;
      DeviceOptionRow row;
      row.channel = uint8_t(c);
      row.target = uint8_t(t);
      // The product field need not end in a null, so its length is bounded. Trailing blanks go;
      // for an all-blank name find_last_not_of returns npos, and npos + 1 wraps to 0, leaving an
      // empty text.
      const std::string product(e.product.data(), strnlen(e.product.data(), e.product.size()));
      row.model = std::to_string(rows_.size() + 1) + ".  " + product.substr(0, product.find_last_not_of(' ') + 1);
      // A failed read ends the listing but keeps the rows gathered so far.
      if (FillDeviceRow(row) != 0) return;
      rows_.push_back(std::move(row));
    }
}

int PhysDevOptionsModel::FillDeviceRow(DeviceOptionRow &row) {
  if (link_.GetPhysDevParameter(controller_, row.channel, row.target, 0) != 0) return -1;
  const PhysDevParameters p = PhysDevParameters::Decode(RecordIn(link_));
  row.width = FormatWidth(p.width);
  row.speed = FormatTransferRate(p.speed, p.width / 8);
  row.speed_mhz = p.speed;
  row.tag = std::to_string(p.tag);
  return 0;
}

bool PhysDevOptionsModel::IsSerial(const DeviceOptionRow &row) const { return row.width == FormatWidth(kSerialWidth); }

void PhysDevOptionsModel::FillSpeedList(int factor) {
  controls_.speeds.clear();
  controls_.speed = -1;
  if (factor == 0) {
    controls_.speeds.push_back(kSerialSpeedText);
    return;
  }
  for (int i = 0; i < speed_count_; ++i) controls_.speeds.push_back(FormatTransferRate(kTransferSpeeds[size_t(i)], factor));
  // The device's own speed goes behind the table entries, at index speed_count_, which
  // ApplyChanges does not write.
  if (own_speed_ >= 0) controls_.speeds.push_back(FormatTransferRate(own_speed_, factor));
}

void PhysDevOptionsModel::OnDeviceSelection(const std::vector<int> &selected, bool added) {
  controls_.ok_enabled = !selected.empty();
  if (selected.size() != 1) {
    own_speed_ = -1;
    if (controls_.widths.size() != kTransferWidths.size()) {
      // The serial device's single entry is no choice for the others.
      StandardWidths();
      controls_.speeds.clear();
      controls_.speed = -1;
    }
    // Several devices may be edited together, but one serial device among them turns width and
    // speed off for the whole selection.
    controls_.width_enabled = controls_.speed_enabled = true;
    for (int r : selected)
      if (r >= 0 && size_t(r) < rows_.size() && IsSerial(rows_[size_t(r)]))
        controls_.width_enabled = controls_.speed_enabled = false;
    return;
  }
  // Dropping from several devices to one leaves the controls as they are; only a newly added
  // device loads its values.
  if (!added || selected[0] < 0 || size_t(selected[0]) >= rows_.size()) return;
  SelectSingle(rows_[size_t(selected[0])]);
}

void PhysDevOptionsModel::SelectSingle(const DeviceOptionRow &row) {
  controls_.tag = row.tag;
  controls_.tag_enabled = true;
  own_speed_ = -1;
  if (IsSerial(row)) {
    controls_.widths = {row.width};
    controls_.width = 0;
    controls_.width_enabled = false;
    FillSpeedList(0);
    controls_.speed = 0;
    controls_.speed_enabled = false;
    return;
  }
  // A serial device shown alone before left its width as the only entry:
  // the table comes back for every other device.
  StandardWidths();
  controls_.width = IndexOf(controls_.widths, row.width);
  if (controls_.width < 0) {
    // A width outside the table (a record never written): the device keeps
    // its speed and width and takes only the tag.
    controls_.width_enabled = false;
    controls_.speeds.clear();
    controls_.speed = -1;
    controls_.speed_enabled = false;
    return;
  }
  controls_.width_enabled = true;
  const auto table_end = kTransferSpeeds.begin() + speed_count_;
  // Only the first speed_count_ speeds are offered, so with six of them the seventh counts as the
  // device's own speed. It gets an extra entry so the list can show it.
  own_speed_ = std::find(kTransferSpeeds.begin(), table_end, row.speed_mhz) == table_end ? row.speed_mhz : -1;
  FillSpeedList(kTransferWidths[size_t(controls_.width)] / 8);
  controls_.speed = IndexOf(controls_.speeds, row.speed);
  controls_.speed_enabled = true;
}

void PhysDevOptionsModel::OnWidthChange(int index) {
  if (index < 0 || size_t(index) >= controls_.widths.size() || controls_.widths.size() != kTransferWidths.size()) return;
  // The choice is kept by index, not by text: an entry for speed 40 reads 40MB/Sec at 8 bits and
  // 80MB/Sec at 16.
  const int kept = controls_.speed;
  controls_.width = index;
  FillSpeedList(kTransferWidths[size_t(index)] / 8);
  if (kept >= 0 && size_t(kept) < controls_.speeds.size()) controls_.speed = kept;
  controls_.speed_enabled = controls_.width_enabled;
}

void PhysDevOptionsModel::OnSpeedChange(int index) {
  if (index >= -1 && index < int(controls_.speeds.size())) controls_.speed = index;
}

int PhysDevOptionsModel::ApplyChanges(const std::string &tag_text, const std::vector<int> &selected,
                                      plat::Interaction *ui) {
  int tag = 0;
  // The tag is checked before anything else, so a refused text writes nothing to any device.
  if (const std::string refused = TypedIntegerRefusal(tag_text, 0, kMaxTagValue, tag); !refused.empty()) {
    if (ui) {
      plat::BoxRequest box;
      box.text = refused;
      box.icon = plat::BoxIcon::Warning;
      ui->ShowBox(box);
    }
    return 0;
  }
  if (selected.empty()) return 1;
  // A list with nothing chosen (a speed the list does not hold, several
  // devices before a choice) leaves each device's own value.
  const bool write_width = controls_.width_enabled && controls_.width >= 0;
  const bool write_speed = controls_.speed_enabled && controls_.speed >= 0 && controls_.speed < speed_count_;
  bool written = false;
  {
    plat::ScopedWaitCursor wait(ui);
    if (link_.LockController(1)) {
      written = true;
      for (int r : selected) {
        if (r < 0 || size_t(r) >= rows_.size()) continue;
        const DeviceOptionRow &row = rows_[size_t(r)];
        // Each record is read anew under the lock, so only the edited fields change and the rest
        // stays as the controller returned it. Failures leave by break, not return, so
        // UnlockController still runs.
        if (link_.GetPhysDevParameter(controller_, row.channel, row.target, 0) != 0) {
          written = false;
          break;
        }
        PhysDevParameters p = PhysDevParameters::Decode(RecordIn(link_));
        if (p.width != kSerialWidth) {
          if (write_width) p.width = uint8_t(kTransferWidths[size_t(controls_.width)]);
          if (write_speed) p.speed = uint16_t(kTransferSpeeds[size_t(controls_.speed)]);
        }
        p.tag = uint16_t(tag);
        p.Encode(RecordIn(link_));
        if (link_.SetPhysDevParameter(row.channel, row.target, 0) != 0) {
          written = false;
          break;
        }
      }
      link_.UnlockController(1);
    }
  }
  if (!written) {
    // Devices before the failing one are already written and are not rolled back, so the rows are
    // read again to show what the controller holds.
    RereadRows(selected);
    return 0;
  }
  if (ui) {
    plat::BoxRequest box;
    box.text = kRebootNotice;
    box.caption = kDeviceOptionsCaption;
    box.icon = plat::BoxIcon::Warning;
    ui->ShowBox(box);
  }
  return 1;
}

void PhysDevOptionsModel::RereadRows(const std::vector<int> &selected) {
  // A failed read leaves that row's earlier texts, as FillDeviceRow changes the row only after the
  // read succeeded.
  for (int r : selected)
    if (r >= 0 && size_t(r) < rows_.size()) FillDeviceRow(rows_[size_t(r)]);
}

} // namespace host
