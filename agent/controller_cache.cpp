/*
 * Keeps the latest facts about each controller and six version texts behind one mutex, and fills
 * them from the driver's replies. update_controller_info asks for the controller count and then
 * for one information record per controller; entry_from_info turns a record into an entry and
 * store publishes it. Version texts take a similar path through driver_version_texts and
 * set_driver_texts. Driver requests run with the mutex free, since it is held just for the copy in
 * or out, so a slow request does not hold up readers.
 */
#include "agent/controller_cache.h"

#include <algorithm>
#include <vector>

#include "agent/controller_commands.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

constexpr const char *kManagementRevision = "5.00.P.0012";
constexpr const char *kManagementDate = "03/28/2002";

// Controller information record offsets.
constexpr size_t kInfoNumber = 4, kInfoFwMinor = 32, kInfoFwMajor = 33, kInfoFlags = 56, kInfoConfiguredChannels = 60,
                 kInfoActualChannels = 61, kInfoMaxTargets = 62, kInfoEnclosures = 64, kInfoType = 74,
                 kInfoStripe = 92;
constexpr size_t kInfoSize = 260, kSysInfoSize = 256, kSysInfoControllers = 4, kVersionSize = 16;

char digit(unsigned v) { return char('0' + v); }

} // namespace

// The version is compared as one number, major * 256 + minor, so 5 and 60 give 1340, the first
// non-zero value that puts a non-external type in family 4. A version of 0 also lands there.
// External types have their own limits: 6 and 98 give 1634, still family 2 or 3 by channel count,
// while 6 and 99 give 1635 and family 4.
uint8_t controller_family(uint8_t type, uint8_t fw_major, uint8_t fw_minor, uint8_t actual_channels) {
  const unsigned f = unsigned(fw_major) * 256 + fw_minor;
  if (is_external_type(type)) {
    if (f > 1634) return kFamilyNewInterface;
    if (f > 786) return actual_channels == 6 ? 3 : 2;
    return 0;
  }
  if (f == 0 || f >= 1340) return kFamilyNewInterface;
  if (f >= 768) return 1;
  return 0;
}

void ControllerCache::start() {
  std::lock_guard<std::mutex> hold(mutex_);
  texts_[0] = kManagementRevision;
  texts_[1] = kManagementDate;
}

void ControllerCache::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  count_ = 0;
  // Starts at 2 because texts 0 and 1 come from start() and must survive a clear. The old entries
  // stay in the array but cannot be reached while count_ is 0.
  for (size_t i = 2; i < kSoftwareTexts; ++i) texts_[i].clear();
}

uint32_t ControllerCache::get_controller_entry(uint32_t controller, ControllerEntry *copy) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (controller >= count_) return 0;
  if (copy) *copy = entries_[controller];
  return count_;
}

void ControllerCache::store(uint32_t index, const ControllerEntry &entry) {
  if (index >= kMaxControllers) return;
  std::lock_guard<std::mutex> hold(mutex_);
  entries_[index] = entry;
  // The count follows the last index stored, so callers must store in ascending order from 0;
  // otherwise entries below the count could be stale or default ones.
  count_ = index + 1;
}

void ControllerCache::set_driver_texts(const std::array<std::string, 4> &texts) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (size_t i = 0; i < texts.size(); ++i) texts_[2 + i] = texts[i].substr(0, kSoftwareTextMax);
}

SoftwareTexts ControllerCache::software_texts() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return texts_;
}

std::array<std::string, 2> driver_version_texts(std::span<const uint8_t> record, bool kernel_form) {
  if (record.size() < kVersionSize) return {};
  const uint8_t minor = record[5];
  std::string revision;
  revision += digit(record[4]);
  revision += '.';
  // The same byte reads differently in the two forms: 0x12 gives "12" as nibbles, but "18" as a
  // decimal number.
  revision += kernel_form ? digit(minor >> 4) : digit(minor / 10);
  revision += kernel_form ? digit(minor & 15) : digit(minor % 10);
  revision += '.';
  revision += digit(record[6]);
  revision += '.';
  // Keeps the last four decimal digits and pads with zeros: build 123 prints as 0123, build 12345
  // as 2345.
  const unsigned build = proto::get_u16le(&record[12]) % 10000;
  for (unsigned scale : {1000u, 100u, 10u, 1u}) revision += digit(build / scale % 10);

  std::string date;
  auto two = [&date](uint8_t v) {
    date += digit(v / 10 % 10);
    date += digit(v % 10);
  };
  two(record[8]);
  date += '/';
  two(record[9]);
  date += '/';
  two(record[10]);
  two(record[11]);
  return {revision.substr(0, kSoftwareTextMax), date.substr(0, kSoftwareTextMax)};
}

void read_driver_texts(DriverLink &link, ControllerCache &cache) {
  std::array<std::string, 4> texts;
  std::array<uint8_t, kVersionSize> record{};
  if (link.ipc_request(proto::VQRCIOC_GETDRIVERVERSION, record.data()) == 0) {
    auto t = driver_version_texts(record, true);
    texts[0] = t[0];
    texts[1] = t[1];
  }
  // Both requests share the record, so it is zeroed to keep bytes of the first reply out of the
  // second.
  record.fill(0);
  if (link.ipc_request(proto::QRCIOC_GET_DRIVER_VERSION, record.data()) == 0) {
    auto t = driver_version_texts(record, false);
    texts[2] = t[0];
    texts[3] = t[1];
  }
  // All four texts are replaced under one lock, so a reader sees the old set or the new one, not a
  // mix.
  cache.set_driver_texts(texts);
}

ControllerEntry entry_from_info(DriverLink &link, std::span<const uint8_t> info) {
  ControllerEntry e;
  // This one check covers all the fixed offsets below; the highest octet read is 95, the end of
  // the stripe word.
  if (info.size() < kInfoSize) return e;
  e.family = controller_family(info[kInfoType], info[kInfoFwMajor], info[kInfoFwMinor], info[kInfoActualChannels]);
  e.configured_channels = info[kInfoConfiguredChannels];
  e.max_targets = info[kInfoMaxTargets];
  e.stripe_size = proto::get_u32le(&info[kInfoStripe]);
  e.battery = info[kInfoFlags] & 1;
  if (e.family == kFamilyNewInterface) {
    std::vector<EnvElement> enclosures;
    // A family 4 controller costs a further command here. If it fails, the count stays 0 and the
    // rest of the entry is still used.
    if (read_env_status(link, info[kInfoNumber], kElementEnclosures, enclosures)) e.enclosures = enclosure_count(enclosures);
  } else {
    e.enclosures = info[kInfoEnclosures];
  }
  return e;
}

void update_controller_info(DriverLink &link, ControllerCache &cache) {
  std::array<uint8_t, kSysInfoSize> sysinfo{};
  uint32_t count = 0;
  if (link.ipc_request(proto::QRCIOC_GETSYSINFO, sysinfo.data()) == 0) count = sysinfo[kSysInfoControllers];
  count = std::min(count, kMaxControllers);
  for (uint32_t i = 0; i < count; ++i) {
    std::array<uint8_t, kInfoSize> info{};
    // The record carries the controller number in as well as the reply out, so the number must be
    // set before the request.
    info[kInfoNumber] = uint8_t(i);
    if (link.ipc_request(proto::QRCIOC_GET_CONTROLLER_INFO, info.data()) != 0) return;
    cache.store(i, entry_from_info(link, info));
  }
}

} // namespace agent
