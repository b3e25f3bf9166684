// A scripted kivserv for the controller view, for what the real one never
// sends: an old-interface controller (report flags bit 8 clear), firmware
// below 3.00, more controllers than the view's box holds, and device and
// logical-drive answers that name addresses and numbers outside the
// view's tables.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/qrc_codes.h"
#include "tests/clients/support/fake_server.h"

namespace hostview {

using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;

struct PeerDevice {
  int channel = 0, target = 0;
  uint8_t type = 0;    // SCSI peripheral device type
  uint8_t state = 3;   // older codes: 3 online
  uint8_t flags = 1;   // bit 0 configured
  uint32_t blocks = 8388608;
};

class ScriptedPeer {
public:
  int controllers = 1;      // the list's count
  int firmware = 767;       // major x 256 + minor, of every report
  uint16_t flags = 0;       // report bytes 110-111 (bit 8: new interface)
  uint8_t channels = 2, targets = 16, logical_drives = 0, type = 20;
  uint32_t stripe_bytes = 64 * 1024, cache_line_bytes = 8 * 1024;
  std::vector<PeerDevice> devices;
  // The remote device answer for an asked address: the address the
  // answer names (none: the device search as the daemon runs it).
  std::function<std::optional<std::pair<int, int>>(int channel, int target)> answer_address;
  // The logical drives the remote answers name, in order of asking.
  std::vector<int> logical_answers;

  Answer operator()(const Bytes &q) {
    using namespace proto;
    switch (q[4]) {
    case KIVS_GET_CONTROLLER_LIST: {
      Bytes r = FakeServer::ReplyTo(q, 16 + 4 * size_t(controllers));
      r[8] = uint8_t(controllers);
      for (int i = 0; i < controllers; ++i) put_u32le(&r[16 + 4 * size_t(i)], 1);
      return FakeServer::One(r);
    }
    case KIVS_GET_CONTROLLER_INFO_NEW: {
      Bytes r = FakeServer::ReplyTo(q, 256);
      std::fill(r.begin() + 16, r.end(), 0);
      r[26] = logical_drives;
      r[28] = uint8_t(firmware);
      r[29] = uint8_t(firmware >> 8);
      r[36] = channels;
      r[38] = targets;
      put_u32le(&r[56], stripe_bytes);
      put_u32le(&r[68], cache_line_bytes);
      r[109] = type;
      put_u16le(&r[110], flags);
      return FakeServer::One(r);
    }
    case KIVS_GET_PHYS_DEVICE_INFO: { // the older road: that very address or a status
      for (const PeerDevice &d : devices)
        if (d.channel == q[9] && d.target == q[10]) {
          Bytes r = FakeServer::ReplyTo(q, 112);
          std::fill(r.begin() + 12, r.end(), 0);
          r[16] = d.type;
          r[22] = d.state;
          r[23] = d.flags;
          put_u32le(&r[64], d.blocks);
          return FakeServer::One(r);
        }
      Bytes r = FakeServer::ReplyTo(q, 16);
      put_u16le(&r[12], 0xF111);
      return FakeServer::One(r);
    }
    case KIVS_REMOTEIOCTL: return FakeServer::One(Remote(q));
    default: return FakeServer::Echo(q);
    }
  }

  // Requests of command code received by the fake.
  static size_t Count(const FakeServer &fake, uint8_t command) {
    const auto all = fake.Requests();
    return size_t(
        std::count_if(all.begin(), all.end(), [&](const Bytes &q) { return q.size() > 4 && q[4] == command; }));
  }

private:
  Bytes Remote(const Bytes &q) {
    using namespace proto;
    const uint32_t code = get_u32le(&q[16]);
    const size_t size = code == QRCIOC_GETPHYSDEVINFOVALID ? 256 : 128;
    Bytes r = FakeServer::ReplyTo(q, 32 + size);
    uint8_t *record = &r[32];
    std::fill(record, record + size, 0);
    if (code == QRCIOC_GETLOGDEVINFOVALID) {
      if (logical_answers.empty()) {
        put_u32le(record, 0xF112);
        return r;
      }
      record[9] = uint8_t(logical_answers.front());
      logical_answers.erase(logical_answers.begin());
      record[10] = 1;
      put_u32le(record + 40, 2048 * 100);
      return r;
    }
    const int channel = q[32 + 9], target = q[32 + 10];
    std::optional<PeerDevice> at;
    if (answer_address) {
      if (const auto address = answer_address(channel, target)) at = PeerDevice{address->first, address->second};
    } else {
      for (const PeerDevice &d : devices)
        if (d.channel > channel || (d.channel == channel && d.target >= target)) {
          at = d;
          break;
        }
    }
    if (!at) {
      put_u32le(record, 0xF111);
      return r;
    }
    record[9] = uint8_t(at->channel);
    record[10] = uint8_t(at->target);
    record[16] = at->type;
    record[22] = at->state;
    record[23] = at->flags;
    put_u32le(record + 76, at->blocks);
    return r;
  }
};

} // namespace hostview
