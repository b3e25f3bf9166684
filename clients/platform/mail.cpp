/*
 * Builds one text message in memory and has libcurl deliver it to the configured server. SendMail
 * settles the recipients first, so a bad list returns before any connection is made. It then joins
 * headers and body in an Upload, which ReadUpload feeds out piece by piece while curl_easy_perform
 * blocks.
 */
#include "clients/platform/mail.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <curl/curl.h>
#include <mutex>

namespace plat {
namespace {

std::string WithoutLineBreaks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// Note lines end in CR LF on the wire.
std::string WireBody(const std::string &note) {
  std::string out;
  for (size_t i = 0; i < note.size(); ++i) {
    char c = note[i];
    // CRs are dropped and each LF becomes CR LF, so notes with either line ending go out alike and
    // no CR is doubled.
    if (c == '\r') continue;
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

std::string DateHeader() {
  char buf[64];
  time_t now = ::time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buf;
}

struct Upload {
  std::string text;
  size_t sent = 0;
};

// libcurl calls this until it returns 0, which ends the message. With 100 bytes of text and a
// 64-byte buffer the calls return 64, 36 and 0.
size_t ReadUpload(char *buffer, size_t size, size_t count, void *user) {
  auto *u = static_cast<Upload *>(user);
  size_t n = std::min(size * count, u->text.size() - u->sent);
  std::memcpy(buffer, u->text.data() + u->sent, n);
  u->sent += n;
  return n;
}

} // namespace

int SendMail(const PlatformSettings &settings, const MailMessage &message) {
  std::vector<std::string> to;
  for (const auto &r : message.recipients) {
    std::string address = WithoutLineBreaks(r);
    // One fax address refuses the whole message, even when other recipients are usable.
    if (address.rfind("[fax:", 0) == 0) return MAPI_E_UNKNOWN_RECIPIENT;
    if (!address.empty()) to.push_back(address);
  }
  if (to.empty()) return MAPI_E_INVALID_RECIPS;
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::string sender = WithoutLineBreaks(settings.mail_sender);
  Upload upload;
  upload.text = "Date: " + DateHeader() + "\r\nFrom: " + sender + "\r\nTo: ";
  for (size_t i = 0; i < to.size(); ++i) upload.text += (i ? ", " : "") + to[i];
  upload.text += "\r\nSubject: " + WithoutLineBreaks(message.subject) +
                 "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + WireBody(message.note) + "\r\n";

  CURL *curl = curl_easy_init();
  if (!curl) return MAPI_E_FAILURE;
  curl_slist *rcpt = nullptr;
  for (const auto &a : to) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
  const std::string from = "<" + sender + ">";
  curl_easy_setopt(curl, CURLOPT_URL, settings.smtp_server.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.mail_connect_timeout_s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.mail_timeout_s);
  // Keeps libcurl from using signals for its time-outs, which does not suit a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  CURLcode rc = curl_easy_perform(curl);
  // libcurl holds only a pointer to the list, so it must last until the transfer is over.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}

} // namespace plat
