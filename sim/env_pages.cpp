// Environment status of a unit's enclosures (GETENVSTATUS) and the
// parameter pages that set it (SETENVPARMS).
//
// Answer: byte 0 the number of pages, bytes 5-6 the length of the whole
// answer (big-endian), pages from byte 8. A page: code, a big-endian length
// of the rest, the record count, the records. Codes and record sizes: 1
// fans (4), 2 power supplies (4), 3 temperature probes (8; 4 without the
// thresholds of bytes 3-6 when the unit's firmware asks for it), 4 alarms (4), 5
// UPS units (4), 6 enclosures (40), 7 environment errors (8). Enclosures
// are numbered from 1 in the order of the scenario; byte 2 of an element
// names its enclosure.
#include "sim/env_pages.h"
#include "sim/cod_config.h"
#include "sim/pages.h"

#include "protocol/bytes.h"

#include <string>

namespace sim {

namespace {

constexpr uint8_t kRecordSize[8] = {0, 4, 4, 8, 4, 4, 40, 8};
constexpr uint8_t kAllPages = 0xFF;
// Alarm records: the settings' bit 4 enables the alarm; the status
// record's bit 4 says it is disabled.
constexpr uint8_t kEnabled = 0x10, kDisabled = 0x10;
constexpr unsigned kLongProbeFirmware = 1832;
// Byte 1 of a fan record, its speed (0 stopped, 1 low, 2 high) by its
// status byte: a failed fan stands, a critical one runs slow.
constexpr uint8_t kFanSpeedOf[3] = {0, 2, 1};

// The size of a record of page code on this unit.
size_t recordSize(const Unit &u, uint8_t code) {
  if (code == 3 && u.firmwareProbeRecords && !u.members.empty() &&
      unsigned(u.members[0]->fwMajor << 8 | u.members[0]->fwMinor) < kLongProbeFirmware)
    return 4;
  return kRecordSize[code];
}

std::string thresholdKey(size_t enclosure) { return "enclosure_" + std::to_string(enclosure) + "_thresholds"; }
std::string alarmKey(size_t enclosure) { return "enclosure_" + std::to_string(enclosure) + "_alarm"; }

uint8_t offsetOf(const Enclosure &e) { return e.typeBit ? 20 : 10; }

// Bytes 3-6 of a temperature record, as last set (raw, offset included).
std::array<uint8_t, 4> thresholds(const Unit &u, size_t n) {
  auto it = u.stores.find(thresholdKey(n));
  if (it != u.stores.end() && it->second.size() == 4) return {it->second[0], it->second[1], it->second[2], it->second[3]};
  uint8_t o = offsetOf(u.enclosures[n - 1]);
  return {uint8_t(o + 55), uint8_t(o + 60), uint8_t(o + 45), uint8_t(o + 50)};
}

// Alarms are enabled until settings say otherwise.
bool disabled(const Unit &u, size_t n) {
  auto it = u.stores.find(alarmKey(n));
  return it != u.stores.end() && !it->second.empty() && !(it->second[0] & kEnabled);
}

// The records of one page, each filled for its enclosure. Status byte:
// 0x01 well; fans 0 failed, 2 critical (byte 1 the speed); supplies and probes 2 failed;
// probes 0x05 critical; alarms 0x10 disabled; enclosures 0x10 the type bit.
std::vector<uint8_t> records(const Unit &u, uint8_t code, uint8_t &count) {
  std::vector<uint8_t> out;
  count = 0;
  for (size_t n = 1; n <= u.enclosures.size(); ++n) {
    const Enclosure &e = u.enclosures[n - 1];
    uint8_t elements = code == 1 ? e.fans : code == 2 ? e.supplies : code == 3 ? e.sensors : code == 4 ? e.speakers
                     : code == 5 ? e.ups : code == 6 ? 1 : 0;
    for (uint8_t k = 0; k < elements && count < 255; ++k, ++count) {
      size_t at = out.size();
      out.resize(at + recordSize(u, code));
      uint8_t *r = &out[at];
      r[0] = 0x01;
      r[2] = uint8_t(n);
      switch (code) {
      case 1:
        r[0] = k < e.fansFailed ? 0 : k < e.fansFailed + e.fansCritical ? 2 : 1;
        r[1] = kFanSpeedOf[r[0]];
        break;
      case 2: r[0] = k < e.suppliesFailed ? 2 : 1; break;
      case 3: {
        r[0] = k < e.sensorsFailed ? 2 : k < e.sensorsFailed + e.sensorsCritical ? 0x05 : 1;
        r[1] = e.temperature;
        if (recordSize(u, code) == kRecordSize[code]) {
          auto t = thresholds(u, n);
          std::copy(t.begin(), t.end(), r + 3);
        }
        break;
      }
      case 4: r[0] |= disabled(u, n) ? kDisabled : 0; break;
      case 6:
        r[0] = uint8_t(0x01 | (e.typeBit ? 0x10 : 0));
        r[1] = e.slots;
        // Identifier (a made-up world-wide name), vendor, product, version,
        // when the scenario names the enclosure.
        if (!e.vendor.empty()) {
          static constexpr uint8_t kWwnHead[4] = {0x50, 0x00, 0x4B, 0x49};
          std::copy_n(kWwnHead, 4, r + 4);
          r[10] = uint8_t(n >> 8);
          r[11] = uint8_t(n);
        }
        std::copy_n(e.vendor.begin(), std::min<size_t>(e.vendor.size(), 8), r + 12);
        std::copy_n(e.product.begin(), std::min<size_t>(e.product.size(), 16), r + 20);
        std::copy_n(e.version.begin(), std::min<size_t>(e.version.size(), 4), r + 36);
        break;
      default: break;
      }
    }
  }
  return out;
}

} // namespace

std::vector<uint8_t> envStatusPage(const Unit &unit, uint8_t kind) {
  if (auto raw = unit.stores.find("env_status"); raw != unit.stores.end() && !raw->second.empty()) {
    std::vector<uint8_t> p = raw->second;
    p.resize(kEnvPageSize);
    return p;
  }
  std::vector<uint8_t> p(8);
  for (uint8_t code = 1; code <= 7; ++code) {
    if (kind != kAllPages && kind != 0 && kind != code) continue;
    uint8_t count = 0;
    std::vector<uint8_t> body = records(unit, code, count);
    if (p.size() + 4 + body.size() > kEnvPageSize) break;
    size_t at = p.size();
    p.resize(at + 4);
    p[at] = code;
    proto::put_u16be(&p[at + 1], uint16_t(1 + body.size()));
    p[at + 3] = count;
    p.insert(p.end(), body.begin(), body.end());
    ++p[0];
  }
  proto::put_u16be(&p[5], uint16_t(p.size()));
  p.resize(kEnvPageSize);
  return p;
}

uint16_t setEnvParameters(Unit &unit, std::span<const uint8_t> data) {
  using cod::st::kBadParameter;
  constexpr uint16_t kTooShort = cod::st::kTransferTooSmall;
  if (data.size() < 12) return kTooShort;
  // Byte 0 the page count; pages from byte 8, each inside both its length
  // and the data. Nothing is kept unless every page is sound.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> writes;
  size_t at = 8;
  for (uint8_t page = 0; page < std::max<uint8_t>(data[0], 1); ++page) {
    if (at + 4 > data.size()) return page == 0 ? kTooShort : kBadParameter;
    uint8_t code = data[at];
    size_t length = proto::get_u16be(&data[at + 1]);
    uint8_t count = data[at + 3];
    if (code != 3 && code != 4) return kBadParameter;
    size_t size = kRecordSize[code];
    if (length < 1 || at + 4 + size * count > data.size() || 1 + size * count > length) return kBadParameter;
    for (uint8_t i = 0; i < count; ++i) {
      const uint8_t *r = &data[at + 4 + i * size];
      size_t n = code == 3 ? r[0] : r[2];
      if (n < 1 || n > unit.enclosures.size()) return kBadParameter;
      // Threshold records carry the enclosure, then bytes 3-6 of the probe
      // record in order; alarm records bit 4 set for an enabled alarm.
      if (code == 3) writes.emplace_back(thresholdKey(n), std::vector<uint8_t>{r[1], r[2], r[3], r[4]});
      else writes.emplace_back(alarmKey(n), std::vector<uint8_t>{uint8_t(r[0] & kEnabled)});
    }
    at += 3 + length;
  }
  for (auto &[key, bytes] : writes) unit.stores[key] = bytes;
  return 0;
}

} // namespace sim
