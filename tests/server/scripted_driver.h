// Handlers run in-process against a driver whose answers the test scripts
// per request code: for the decisions the simulated host cannot be made to
// take (a controller that refuses a reset, a host-adapter type code, a
// device number that cannot be had) and for recorded records. What the
// handlers send is kept, so a test sees every record as it went out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "protocol/kivs_hdr.h"
#include "server/command_table.h"
#include "server/connection.h"
#include "tests/server/client_end.h"

namespace kivserv::test {

// The header flag of a new-interface client's request, short for the case tables.
inline constexpr uint8_t kNew = proto::kKivsFlagNewInterface;

class ScriptedDriver {
public:
  struct Call {
    uint32_t code;
    Bytes record; // as sent
    Bytes data;   // as sent
  };
  // Fills the record (and data) in place; returns the exchange's status.
  using Answer = std::function<uint32_t(std::span<uint8_t> record, std::span<uint8_t> data)>;

  // Scripts code; an unscripted code is answered as kivdrvd answers a code
  // it does not serve (0xF224 in the record and as the result).
  void on(uint32_t code, Answer answer) { answers_[code] = std::move(answer); }
  // The device number vxl_ndcmd finds (-1: none).
  int32_t device_number = -1;

  std::vector<Call> calls;
  size_t count(uint32_t code) const;
  std::vector<Call> of(uint32_t code) const;
  DriverLink link();

private:
  std::map<uint32_t, Answer> answers_;
};

// An answer that copies `record` over the record and `data` over the data
// (as far as each reaches) and returns `status`, also left in word 0.
ScriptedDriver::Answer answer_with(const Bytes &record, uint32_t status = 0, const Bytes &data = {});

// One connection of a signed-on administrator with a scripted driver.
class HandlerBench {
public:
  HandlerBench();
  ScriptedDriver driver;
  ServerConfig config;
  Connection conn;
  std::vector<unsigned> sleeps; // the busy waits asked for, in seconds

  // Puts request in the buffer as the loop does (zeros behind it) and runs
  // the handler; the reply's bytes by the length it returned.
  Bytes run(Handler handler, const Bytes &request);
};

} // namespace kivserv::test
