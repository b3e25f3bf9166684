// The mail stand-in for Simple MAPI's MAPISendMail: one plain-text message
// sent over SMTP with libcurl to the server of "platform.ini" (default
// smtp://127.0.0.1:25), with connect and total time-outs.
#pragma once

#include <string>
#include <vector>

#include "clients/platform/platform_settings.h"

namespace plat {

// Simple MAPI result codes (mapi.h).
enum MapiResult : int {
  SUCCESS_SUCCESS = 0,
  MAPI_E_FAILURE = 2,
  MAPI_E_UNKNOWN_RECIPIENT = 14,
  MAPI_E_INVALID_RECIPS = 25,
};

struct MailMessage {
  std::string subject;
  std::string note;
  std::vector<std::string> recipients; // addresses, class MAPI_TO
};

// MAPISendMail. CR and LF are dropped from the subject, the sender and the
// addresses (so no text can add a header). An empty recipient name is
// not addressed. Returns:
//   SUCCESS_SUCCESS           the server took the message;
//   MAPI_E_INVALID_RECIPS     no recipient with an address;
//   MAPI_E_UNKNOWN_RECIPIENT  a "[fax:...]" address (no fax service here);
//                             nothing is sent;
//   MAPI_E_FAILURE            connecting, the SMTP dialogue or a time-out failed.
int SendMail(const PlatformSettings &settings, const MailMessage &message);

} // namespace plat
