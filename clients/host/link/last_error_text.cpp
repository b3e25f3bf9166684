#include "clients/host/link/last_error_text.h"

#include <cstdio>

#include "clients/host/link/link_texts.h"
#include "clients/host/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"

namespace host {

std::string LastErrorText(const CServerConnection &link) {
  // Client requests leave the refusing reply's header in the buffer; the
  // pass-through paths record theirs.
  uint32_t status = link.m_LastServerError;
  if (status == 0) status = proto::get_u16le(&link.m_Buffer[proto::kKhStatus]);
  if (status == 0) status = link.m_Buffer[proto::kKhError];
  if (status == 0) return kCommunicationError;
  char text[96];
  std::snprintf(text, sizeof text, texts::kServerError, unsigned(status));
  return text;
}

} // namespace host
