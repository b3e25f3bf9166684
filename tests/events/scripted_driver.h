// A scripted kivdrvd for the event daemons' rules: an event ring of 256
// entries with its count, the few requests the daemons send, failures on
// demand and a record of what was asked. GETEVENTWAIT answers at once (as
// the daemon does when its wait ends without the event), or, with
// hold_waits, a wait begun in two halves stays unanswered until its event
// exists.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "events/driver_link.h"
#include "protocol/ring_records.h"

namespace evtest {

class ScriptedDriver {
public:
  // Appends one event (its number, present mark and newest number are the
  // ring's); returns its number.
  uint32_t add(proto::EventInfo ev);
  // Appends n events with codes 1000, 1001, ... and distinct fields.
  void add_many(uint32_t n);
  // kivdrvd started again: the count and the ring start from 0.
  void restart();
  uint32_t count() const;
  proto::EventInfo event(uint32_t number) const; // as the ring holds it

  // The next `times` requests of `code` answer `status` in the record.
  void refuse(uint32_t code, uint32_t status, int times = 1);
  // The next `times` requests (any code) fail in the transport with `rc`,
  // leaving the record as sent.
  void break_transport(uint32_t rc, int times = 1);
  // Results of the next opens (then the descriptor 7).
  void script_opens(std::deque<int> results);
  // Waits begun in two halves (link().begin) for an event not yet added
  // are not answered: finish gives nullopt until the event exists.
  void hold_waits(bool on);
  // How often finish found the wait still unanswered.
  int waits_held() const;
  // The time limit of each finish, in order.
  std::vector<std::chrono::milliseconds> wait_limits() const;
  // Controllers whose information carries the new-interface mark
  // (every other answers 0xF11C).
  void set_new_interface(uint8_t controller, bool on);

  int opens() const;
  int calls(uint32_t code) const;
  std::vector<int> descriptors_used() const; // fd of each request, in order
  std::vector<uint32_t> numbers_asked(uint32_t code) const; // ei_SeqNo sent

  kivev::DriverLink link();

private:
  // Counts and records a request; its transport failure, if any. Under lock_.
  std::optional<uint32_t> take_request(int fd, uint32_t code, const uint8_t *record);
  uint32_t serve(int fd, uint32_t code, uint8_t *record);
  uint32_t answer(uint32_t code, uint8_t *record); // under lock_
  mutable std::mutex lock_;
  std::vector<proto::EventInfo> all_; // every event added since the last restart
  std::map<uint32_t, std::deque<uint32_t>> refusals_;
  std::deque<uint32_t> transport_;
  std::deque<int> opens_script_;
  std::map<uint8_t, bool> controllers_{{0, true}, {1, true}};
  int opens_ = 0;
  bool hold_waits_ = false;
  int waits_held_ = 0;
  std::vector<std::chrono::milliseconds> wait_limits_;
  std::vector<uint8_t> begun_; // the record of the request begun, until finished
  std::map<uint32_t, int> calls_;
  std::vector<int> fds_;
  std::map<uint32_t, std::vector<uint32_t>> asked_;
};

} // namespace evtest
