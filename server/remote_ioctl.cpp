// Command 46 KIVS_REMOTEIOCTL: a client's whole driver request, with its
// argument record and optional data, handed to kivdrvd.
#include <array>
#include <cstring>

#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"
#include "protocol/kivs_status.h"
#include "protocol/perf_records.h"
#include "server/command_table.h"
#include "server/driver_calls.h"
#include "server/handlers.h"
#include "server/passthru_checks.h"
#include "vxllib/vxl_debug.h"

namespace kivserv {

namespace {

using namespace proto;
namespace st = proto::status;

// Statuses by which the exchange itself failed: the record did not come
// back, so nothing of it may be passed on as the daemon's answer.
bool exchange_failed(uint32_t status) {
  return status == st::kConnectionEnded || status == st::kNoBuffer || status == st::kRequestTooBig ||
         (status >= st::kDriverUnreachable && status <= 0xF1EC);
}

} // namespace

uint32_t remoteioctl(Connection &conn) {
  uint8_t *m = conn.msg();
  const RemotePlan plan = plan_remote_ioctl(message(conn), conn.request_length, conn.admin);
  if (plan.status) return status_reply(conn, plan.status);

  std::span<uint8_t> record(m + kRioRecord, plan.record_size);
  std::span<uint8_t> data(m + kRioRecord + plan.record_size, plan.data_size);
  // The client's pointer value comes back as it was sent; in between the
  // field only says whether data follows.
  const size_t pointer_at = plan.field ? plan.field->pointer_at : plan.pointer_offset;
  const bool has_pointer = plan.field || plan.pointer_offset != 0;
  const uint32_t client_pointer = has_pointer ? get_u32le(&record[pointer_at]) : 0;
  if (has_pointer && !plan.field) put_u32le(&record[pointer_at], uint32_t(kRioRecord + plan.record_size));

  // A trace-page read that names a data pointer but no data size (the
  // first-page request) gets a scratch page for the daemon to fill, and
  // its record comes back alone, saying no page data came with it.
  std::array<uint8_t, kPerfPageSize> scratch;
  const bool page_to_scratch = plan.field && plan.pointer_offset != 0 && plan.data_size == 0 &&
                               qrc_returns_trace_page(plan.code);
  std::span<uint8_t> area = plan.field ? data : std::span<uint8_t>{};
  if (page_to_scratch) area = scratch;

  const uint32_t status = driver_request(conn, plan.code, record, area);
  if (exchange_failed(status)) {
    vxl::dbg_pr("remoteioctl returning VXLERR_OSERROR_01\n");
    return status_reply(conn, st::kRemoteExchangeFailed);
  }
  // A driver status stays inside the record; kh_Status is the client's.
  if (has_pointer) put_u32le(&record[pointer_at], client_pointer);
  if (page_to_scratch) put_u32le(&record[plan.field->length_at], 0);
  put_u16le(m + kRioCleared22, 0);
  put_u32le(m + kRioCleared28, 0);
  return plan.reply_length;
}

} // namespace kivserv
