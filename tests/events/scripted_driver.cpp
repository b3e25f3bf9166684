/*
 * Plays the driver daemon in memory: a request is counted, may fail in the transport, may be
 * refused with a queued status, and is otherwise answered from the list of events. The link leads
 * here by two routes: one call that does it all at once, or a begin that keeps a copy of the
 * record and a finish that answers that copy later. Event numbers are positions in all_, so
 * emptying it restarts the numbering at 0. lock_ guards the state, so one thread can add events
 * while another waits; take_request and answer need it held already.
 */
#include "tests/events/scripted_driver.h"

#include <algorithm>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"

namespace evtest {

namespace st = proto::status;

uint32_t ScriptedDriver::add(proto::EventInfo ev) {
  std::lock_guard<std::mutex> hold(lock_);
  ev.ei_Status = 0;
  // The number is the index the event is about to get, which is what lets lookups index all_
  // directly. Whatever number the caller set is lost.
  ev.ei_SeqNo = uint32_t(all_.size());
  all_.push_back(ev);
  return ev.ei_SeqNo;
}

// lock_ must not be held here: count and add both take it, and std::mutex cannot be locked twice
// by one thread. The fields follow the number, so event 20 gets code 1020, controller 2, channel
// 0, target 4 and LUN 4.
void ScriptedDriver::add_many(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    proto::EventInfo ev{};
    ev.ei_EventCode = 1000 + count();
    ev.ei_Time = 1700000000 + count();
    ev.ei_ControllerNo = uint8_t(count() % 3);
    ev.ei_ChannelNo = uint8_t(count() % 2);
    ev.ei_TargetID = uint8_t(count() % 16);
    ev.ei_LunID = uint8_t(count() % 8);
    ev.ei_Data = {1, 20, uint8_t(count()), 17};
    ev.ei_Spec = 0x01000040 + count();
    add(ev);
  }
}

// Only the events go. Queued refusals, transport failures and opens stay, as do the counters and
// records of earlier requests.
void ScriptedDriver::restart() {
  std::lock_guard<std::mutex> hold(lock_);
  all_.clear();
}

uint32_t ScriptedDriver::count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return uint32_t(all_.size());
}

proto::EventInfo ScriptedDriver::event(uint32_t number) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Unlike a request, this also finds events older than the newest 256; a number that was not
  // added throws std::out_of_range.
  proto::EventInfo ev = all_.at(number);
  // The newest number changes with every add, so it is filled in on reading and not stored.
  ev.ei_LastSeqNo = uint32_t(all_.size()) - 1;
  return ev;
}

void ScriptedDriver::refuse(uint32_t code, uint32_t status, int times) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = 0; i < times; ++i) refusals_[code].push_back(status);
}

void ScriptedDriver::break_transport(uint32_t rc, int times) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = 0; i < times; ++i) transport_.push_back(rc);
}

void ScriptedDriver::script_opens(std::deque<int> results) {
  std::lock_guard<std::mutex> hold(lock_);
  opens_script_ = std::move(results);
}

void ScriptedDriver::hold_waits(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  hold_waits_ = on;
}

int ScriptedDriver::waits_held() const {
  std::lock_guard<std::mutex> hold(lock_);
  return waits_held_;
}

std::vector<std::chrono::milliseconds> ScriptedDriver::wait_limits() const {
  std::lock_guard<std::mutex> hold(lock_);
  return wait_limits_;
}

void ScriptedDriver::set_new_interface(uint8_t controller, bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  controllers_[controller] = on;
}

int ScriptedDriver::opens() const {
  std::lock_guard<std::mutex> hold(lock_);
  return opens_;
}

int ScriptedDriver::calls(uint32_t code) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = calls_.find(code);
  return it == calls_.end() ? 0 : it->second;
}

std::vector<int> ScriptedDriver::descriptors_used() const {
  std::lock_guard<std::mutex> hold(lock_);
  return fds_;
}

std::vector<uint32_t> ScriptedDriver::numbers_asked(uint32_t code) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = asked_.find(code);
  return it == asked_.end() ? std::vector<uint32_t>{} : it->second;
}

// The functions hold a pointer to this driver, which must outlive the link and its copies.
kivev::DriverLink ScriptedDriver::link() {
  return kivev::DriverLink{[this] {
                             std::lock_guard<std::mutex> hold(lock_);
                             ++opens_;
                             if (opens_script_.empty()) return 7;
                             int fd = opens_script_.front();
                             opens_script_.pop_front();
                             return fd;
                           },
                           [this](int fd, uint32_t code, void *record) {
                             return serve(fd, code, static_cast<uint8_t *>(record));
                           },
                           [this](int fd, uint32_t code, const void *record) -> uint32_t {
                             std::lock_guard<std::mutex> hold(lock_);
                             auto *bytes = static_cast<const uint8_t *>(record);
                             // There is room for one begun request; another begin replaces it. The
                             // code decides how many bytes are read from the caller's record.
                             begun_.assign(bytes, bytes + proto::qrc_record_size(code));
                             return take_request(fd, code, begun_.data()).value_or(0);
                           },
                           [this](int, uint32_t code, void *record, std::chrono::milliseconds wait) {
                             std::lock_guard<std::mutex> hold(lock_);
                             wait_limits_.push_back(wait);
                             const uint32_t wanted = proto::get_u32le(begun_.data() + 4);
                             // The wait is held only while its event is missing and no refusal is
                             // queued, so a refusal still comes through at once. With 5 events a
                             // wait for number 5 is held, and after one more add the next finish
                             // delivers it.
                             if (hold_waits_ && code == proto::QRCIOC_GETEVENTWAIT && refusals_[code].empty() &&
                                 wanted >= all_.size()) {
                               ++waits_held_;
                               // Neither the caller's record nor begun_ is touched, so the same
                               // wait can be finished again later.
                               return std::optional<uint32_t>{};
                             }
                             // The answer is built on the request as it was sent, because some
                             // answers fill in only part of the record.
                             std::copy(begun_.begin(), begun_.end(), static_cast<uint8_t *>(record));
                             return std::optional<uint32_t>(answer(code, static_cast<uint8_t *>(record)));
                           }};
}

std::optional<uint32_t> ScriptedDriver::take_request(int fd, uint32_t code, const uint8_t *record) {
  // Counting comes before the failures, so attempts that fail are seen by calls, descriptors_used
  // and numbers_asked too.
  ++calls_[code];
  fds_.push_back(fd);
  if (code == proto::QRCIOC_GETEVENT || code == proto::QRCIOC_GETEVENTWAIT)
    asked_[code].push_back(proto::get_u32le(record + 4));
  // This check comes first, so a bad descriptor does not use up a queued transport failure.
  if (fd < 0) return st::kSendFailed; // as vxl_ioctl on a descriptor that is no connection
  if (!transport_.empty()) {
    uint32_t rc = transport_.front();
    transport_.pop_front();
    return rc;
  }
  return std::nullopt;
}

uint32_t ScriptedDriver::serve(int fd, uint32_t code, uint8_t *record) {
  std::lock_guard<std::mutex> hold(lock_);
  // Returning before answer keeps the record as it was sent and leaves queued refusals for a later
  // request.
  if (auto failed = take_request(fd, code, record)) return *failed;
  return answer(code, record);
}

uint32_t ScriptedDriver::answer(uint32_t code, uint8_t *record) {
  const size_t size = proto::qrc_record_size(code);
  auto answer = [&](uint32_t status) {
    // The status goes both into the first four bytes of the record and back as the result.
    proto::put_u32le(record, status);
    return status;
  };
  // Refusals come before the normal handling, so a code that the switch does not know can be given
  // a status as well.
  if (auto it = refusals_.find(code); it != refusals_.end() && !it->second.empty()) {
    uint32_t status = it->second.front();
    it->second.pop_front();
    return answer(status);
  }
  const uint32_t count = uint32_t(all_.size());
  switch (code) {
  case proto::QRCIOC_GETEVENTCOUNT:
    proto::put_u32le(record + 4, count);
    return answer(0);
  case proto::QRCIOC_GETEVENT:
  case proto::QRCIOC_GETEVENTWAIT: {
    // With 300 events number 44 is still held, since 300 - 44 is 256, while 43 is not. Testing
    // wanted >= count first keeps the unsigned subtraction from wrapping.
    const uint32_t wanted = proto::get_u32le(record + 4);
    // The ring holds the newest 256 events.
    if (wanted >= count || count - wanted > 256) return answer(st::kEntryNotHeld);
    proto::EventInfo ev = all_[wanted];
    ev.ei_LastSeqNo = count - 1;
    // This writes the whole record, including the status that add set to 0, so no separate status
    // is needed.
    proto::encode_fields(ev, std::span<uint8_t>(record, size));
    return 0;
  }
  case proto::QRCIOC_GETSYSTIME:
    proto::put_u32le(record + 4, 1700000000);
    proto::put_u32le(record + 8, 12345); // 123.45 s of running time
    return answer(0);
  case proto::QRCIOC_BUSCAN:
    return answer(0);
  case proto::QRCIOC_GET_CONTROLLER_INFO: {
    const uint8_t ctl = record[4];
    auto it = controllers_.find(ctl);
    if (it == controllers_.end()) return answer(st::kNoSuchController);
    // 0xFE has all bits set except the lowest, so a reader that takes any nonzero byte for the
    // mark is found out.
    record[57] = it->second ? 0x01 : 0xFE;
    return answer(0);
  }
  default:
    return answer(st::kUnknownRequest);
  }
}

} // namespace evtest
