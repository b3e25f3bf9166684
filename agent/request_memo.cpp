#include "agent/request_memo.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

// The reads that answer the first device at or after the address asked
// (kivdrvd's valid-device reads): the record's address bytes, of which the
// first `moved` name the row. Their answer also stands for a read at the
// answer's own row, so a get-next that found a row reads it no more.
struct AtOrAfterRead {
  uint32_t code;
  size_t address_at, address_length, moved;
};
constexpr AtOrAfterRead kAtOrAfterReads[] = {
    {proto::QRCIOC_GETPHYSDEVINFOVALID, 8, 4, 3}, // controller, channel, target; LUN as asked
    {proto::QRCIOC_GETLOGDEVINFOVALID, 8, 2, 2},  // controller, logical drive
};

// The bytes a request is known by: its code, its record and the data sent.
std::vector<uint8_t> request_key(uint32_t code, const uint8_t *record, size_t rsize, const uint8_t *data,
                                 size_t dsize) {
  std::vector<uint8_t> key(4 + rsize + dsize);
  proto::put_u32le(key.data(), code);
  std::copy_n(record, rsize, key.begin() + 4);
  if (dsize) std::copy_n(data, dsize, key.begin() + 4 + long(rsize));
  return key;
}

} // namespace

void RequestMemo::begin() {
  entries_.clear();
  active_ = true;
}

void RequestMemo::end() {
  entries_.clear();
  active_ = false;
}

const RequestMemo::Entry *RequestMemo::find(const std::vector<uint8_t> &asked) const {
  for (const Entry &e : entries_)
    if (e.asked == asked) return &e;
  return nullptr;
}

void RequestMemo::keep(std::vector<uint8_t> asked, const uint8_t *record, size_t rsize, const uint8_t *data,
                       size_t dsize, uint32_t status) {
  Entry e;
  e.asked = std::move(asked);
  e.answered.assign(record, record + rsize);
  if (dsize) e.answered.insert(e.answered.end(), data, data + dsize);
  e.status = status;
  entries_.push_back(std::move(e));
}

uint32_t RequestMemo::ipc_request(uint32_t code, void *record, void *data, size_t data_size) {
  if (!active_) return link_.ipc_request(code, record, data, data_size);
  auto *rec = static_cast<uint8_t *>(record);
  auto *buf = static_cast<uint8_t *>(data);
  const size_t rsize = proto::qrc_record_size(code);
  const size_t dsize = buf ? data_size : 0;
  std::vector<uint8_t> asked = request_key(code, rec, rsize, buf, dsize);
  if (const Entry *e = find(asked)) {
    std::copy_n(e->answered.begin(), rsize, rec);
    if (dsize) std::copy_n(e->answered.begin() + long(rsize), dsize, buf);
    return e->status;
  }
  const uint32_t status = link_.ipc_request(code, record, data, data_size);
  if (is_link_failure(status) || status == kLinkFailed) return status;

  for (const AtOrAfterRead &r : kAtOrAfterReads) {
    if (r.code != code || status != 0 || rsize < r.address_at + r.address_length) continue;
    // The read at the answer's row: the asked record with the row's bytes
    // moved to the answer's, when that lies between the asked address and
    // the answer's own.
    std::vector<uint8_t> alias = asked;
    uint8_t *at = alias.data() + 4 + r.address_at;
    std::copy_n(rec + r.address_at, r.moved, at);
    const uint8_t *asked_at = asked.data() + 4 + r.address_at, *answer_at = rec + r.address_at;
    const bool between = std::lexicographical_compare(at, at + r.address_length, asked_at, asked_at + r.address_length) ==
                             false &&
                         !std::lexicographical_compare(answer_at, answer_at + r.address_length, at, at + r.address_length);
    if (between && alias != asked && !find(alias)) keep(std::move(alias), rec, rsize, buf, dsize, status);
  }
  keep(std::move(asked), rec, rsize, buf, dsize, status);
  return status;
}

} // namespace agent
