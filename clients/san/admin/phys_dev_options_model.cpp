/*
 * Turns each device's parameter record into a display row and writes changed values back. A read
 * leaves its record in the connection's shared buffer and a write sends what stands there, so a
 * record has to be used or copied before the next request. Load builds the rows, ControlsFor works
 * from them alone, and Apply patches freshly read records and then refreshes the rows. Callers
 * name devices by their index in the rows, which stays valid until the next Load.
 */
#include "clients/san/admin/phys_dev_options_model.h"

#include <algorithm>
#include <cstdio>

#include "clients/san/files/device_info_texts.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

using proto::kNcmdData;
constexpr size_t kTag = 0, kSpeed = 2, kWidth = 4;
constexpr uint8_t kStateOnline = 3, kStateHotSpare = 16;
constexpr int kLowestTag = 1, kHighestTag = 229;

std::string WidthText(int bits) { return std::to_string(bits) + " Bits"; }

} // namespace

PhysDevOptionsModel::PhysDevOptionsModel(CServerConnection &link, const ControllerDescription &description,
                                         uint8_t controller, int mode, int controller_type)
    : link_(link), d_(description), controller_(controller), mode_(mode), type_(controller_type),
      fibre_(IsFibreControllerType(controller_type)) {}

bool PhysDevOptionsModel::RowFill(Row &row) {
  link_.m_QuietAll = 1;
  const int result = link_.GetPhysDevParameter(controller_, row.channel, row.target, 0);
  // Both the request and the firmware must report 0. Nothing has been stored yet, so a failure
  // leaves row as it was.
  if (result != 0 || link_.ReportFirmwareError(result, false) != 0) return false;
  const uint8_t *record = &link_.m_Buffer[kNcmdData];
  row.tag_value = proto::get_u16le(record + kTag);
  row.speed_mhz = proto::get_u16le(record + kSpeed);
  // The width byte is not used on fibre types; 1 takes its place, and ControlsFor offers no speed
  // or width for such a row.
  row.width_bits = fibre_ ? 1 : record[kWidth];
  row.speed = FormatTransferSpeed(row.speed_mhz, type_);
  row.width = WidthText(row.width_bits);
  row.tag = std::to_string(row.tag_value);
  return true;
}

void PhysDevOptionsModel::Load() {
  rows_.clear();
  for (int channel = 0; channel < d_.ChannelCount; ++channel)
    for (int target = 0; target < d_.TargetsPerChannel; ++target) {
      // The cast also turns a negative slot into a huge number, so the one bound check below
      // covers both ends.
      const size_t slot = size_t(d_.SlotOf(channel, target));
      if (slot >= d_.DeviceInfoTable.size()) continue;
      const DeviceRecord &device = d_.DeviceInfoTable[slot];
      if (!device.present) continue;
      if (mode_ == 1 && device.state_code != kStateOnline && device.state_code != kStateHotSpare) continue;
      Row row;
      row.channel = uint8_t(channel);
      row.target = uint8_t(target);
      // The device answers its parameters, or it is not listed.
      link_.m_QuietAll = 1;
      const int result = link_.GetPhysDevParameter(controller_, row.channel, row.target, 0);
      if (result != 0 || link_.ReportFirmwareError(result, false) != 0) continue;
      // The product text may fill its array without a closing zero, so the length is bounded by
      // the array.
      const std::string product(device.product.data(), strnlen(device.product.data(), device.product.size()));
      // Numbers count listed rows, so skipped devices leave no gap: with two rows stored, the next
      // starts with "3.  ".
      row.model = std::to_string(rows_.size() + 1) + ".  " + product;
      if (!RowFill(row)) return;
      rows_.push_back(row);
    }
}

PhysDevOptionsModel::Controls PhysDevOptionsModel::ControlsFor(const std::vector<int> &selected) const {
  Controls c;
  c.ok = !selected.empty();
  c.combos = !fibre_;
  auto one_bit = [this](int i) { return i >= 0 && size_t(i) < rows_.size() && rows_[size_t(i)].width_bits == 1; };
  if (selected.size() == 1 && selected[0] >= 0 && size_t(selected[0]) < rows_.size()) {
    const Row &row = rows_[size_t(selected[0])];
    c.tag = row.tag;
    // Only the tag is shown for a one-bit device; both indexes stay -1, so the disabled combos
    // keep their items.
    if (row.width_bits == 1) {
      c.combos = false;
      return c;
    }
    // 20 MHz is found at index 3; 33 MHz is not among the choices, so its text goes into own_speed
    // and the index becomes 6.
    const auto speed = std::find(kSpeedChoices.begin(), kSpeedChoices.end(), row.speed_mhz);
    const auto width = std::find(kWidthChoices.begin(), kWidthChoices.end(), row.width_bits);
    if (speed != kSpeedChoices.end()) {
      c.speed_index = int(speed - kSpeedChoices.begin());
    } else {
      c.own_speed = row.speed;
      c.speed_index = kOwnSpeed;
    }
    if (width != kWidthChoices.end()) c.width_index = int(width - kWidthChoices.begin());
    return c;
  }
  // A single one-bit device in a larger selection disables the combos for all of it.
  if (std::any_of(selected.begin(), selected.end(), one_bit)) c.combos = false;
  return c;
}

int PhysDevOptionsModel::Apply(const std::vector<int> &selected, int tag, int speed_index, int width_index) {
  if (selected.empty() || speed_index < -1 || speed_index > kOwnSpeed || width_index < -1 ||
      width_index >= int(kWidthChoices.size()))
    return -3;
  const bool keep_speed = speed_index < 0 || speed_index == kOwnSpeed;
  for (int i : selected) {
    if (i < 0 || size_t(i) >= rows_.size()) continue;
    Row &row = rows_[size_t(i)];
    // Each device's own record, so no device gets another's tag or bytes.
    const int read = link_.GetPhysDevParameter(controller_, row.channel, row.target, 0);
    if (read != 0) return read;
    std::array<uint8_t, kDeviceParameterSize> record{};
    // Patched in a local copy of the full record, so bytes 5 to 15 go back as the device sent
    // them.
    std::copy_n(&link_.m_Buffer[kNcmdData], record.size(), record.begin());
    if (tag >= kLowestTag && tag <= kHighestTag) proto::put_u16le(&record[kTag], uint16_t(tag));
    if (!fibre_) {
      if (!keep_speed) proto::put_u16le(&record[kSpeed], uint16_t(kSpeedChoices[size_t(speed_index)]));
      if (width_index >= 0) record[kWidth] = uint8_t(kWidthChoices[size_t(width_index)]);
    }
    // The write takes its data from the buffer, so the record goes in right before the request.
    std::copy(record.begin(), record.end(), &link_.m_Buffer[kNcmdData]);
    const int written = link_.SetPhysDevParameter(controller_, row.channel, row.target, 0);
    if (written != 0) return written;
  }
  // Reached only after every write succeeded. A row that cannot be read again keeps its earlier
  // values.
  for (int i : selected)
    if (i >= 0 && size_t(i) < rows_.size()) RowFill(rows_[size_t(i)]);
  return 0;
}

} // namespace san
