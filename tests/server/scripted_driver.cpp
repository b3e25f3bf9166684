/*
 * Builds a driver link out of lambdas that log each exchange in calls and then run the answer
 * scripted for its request code. HandlerBench wires that link into the configuration of one
 * in-process connection. A test scripts its answers, passes a handler and a request to run(), then
 * checks the returned bytes and the logged records. The link's exchange and ndcmd lambdas hold a
 * pointer to the ScriptedDriver, which must therefore stay alive and in place while the link is
 * used.
 */
#include "tests/server/scripted_driver.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace kivserv::test {

size_t ScriptedDriver::count(uint32_t code) const {
  return size_t(std::count_if(calls.begin(), calls.end(), [code](const Call &c) { return c.code == code; }));
}

std::vector<ScriptedDriver::Call> ScriptedDriver::of(uint32_t code) const {
  std::vector<Call> out;
  for (const Call &c : calls)
    if (c.code == code) out.push_back(c);
  return out;
}

DriverLink ScriptedDriver::link() {
  DriverLink l;
  l.open = [](uint16_t) { return 3; };
  l.close = [](int) {};
  l.exchange = [this](int, uint32_t code, void *record, void *data, size_t size) -> uint32_t {
    // The caller passes no record length, so it is derived from the request code; a null data
    // pointer gives an empty span whatever size says.
    std::span<uint8_t> rec(static_cast<uint8_t *>(record), proto::qrc_record_size(code));
    std::span<uint8_t> d(static_cast<uint8_t *>(data), data ? size : 0);
    // Copied before the answer runs, because answers overwrite both buffers in place.
    calls.push_back(Call{code, Bytes(rec.begin(), rec.end()), Bytes(d.begin(), d.end())});
    auto it = answers_.find(code);
    if (it == answers_.end()) {
      proto::put_u32le(rec.data(), proto::status::kUnknownRequest);
      return proto::status::kUnknownRequest;
    }
    return it->second(rec, d);
  };
  l.ndcmd = [this](int, uint8_t, uint8_t, uint8_t, uint8_t) { return device_number; };
  l.prescan = [](int) { return 0; };
  return l;
}

ScriptedDriver::Answer answer_with(const Bytes &record, uint32_t status, const Bytes &data) {
  return [record, status, data](std::span<uint8_t> rec, std::span<uint8_t> d) {
    // The status goes in after this copy and so replaces the first four bytes of record.
    std::copy_n(record.begin(), std::min(rec.size(), record.size()), rec.begin());
    std::copy_n(data.begin(), std::min(d.size(), data.size()), d.begin());
    if (rec.size() >= 4) proto::put_u32le(rec.data(), status);
    return status;
  };
}

HandlerBench::HandlerBench() : conn(config, -1) {
  config.driver = driver.link();
  config.admin_accounts = {"kivroot"};
  config.sleep = [this](unsigned s) { sleeps.push_back(s); };
  conn.ipc_fd = 3;
  conn.signed_on = true;
  conn.admin = true;
}

Bytes HandlerBench::run(Handler handler, const Bytes &request) {
  std::memset(conn.msg(), 0, kMessageBufferSize);
  std::memcpy(conn.msg(), request.data(), request.size());
  conn.request_length = uint32_t(request.size());
  uint32_t length = handler(conn);
  return Bytes(conn.msg(), conn.msg() + length);
}

} // namespace kivserv::test
