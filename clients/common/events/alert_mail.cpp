/*
 * Composes alert mails and faxes and sends them through one process-wide sender, and starts
 * programs. SetMailSetup stores what to bind, LoadMapiLibrary binds it, and SendAlertMail makes
 * one late attempt if nothing is bound. SendAlertFax ends in either ExecProgram or SendAlertMail.
 * A single mutex covers the setup and the bound sender, and helpers with Locked in their names
 * expect the caller to hold it.
 */
#include "clients/common/events/alert_mail.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "clients/platform/platform_settings.h"
#include "clients/platform/process.h"

namespace common {
namespace {

// The mail library's state: what it binds, the bound sender's settings,
// and the once-flag that allows one late load.
struct MailLibrary {
  std::mutex lock; // held for a whole send
  MailSetup setup;
  // Empty while no sender is bound; a new setup leaves it alone until the next load.
  std::optional<plat::PlatformSettings> bound;
  bool late_load_allowed = true;
};

MailLibrary &TheMailLibrary() {
  static MailLibrary library;
  return library;
}

int LoadLocked(MailLibrary &m) {
  plat::PlatformSettings settings = plat::LoadPlatformSettings(m.setup.data_folder, m.setup.client_name);
  // Returning here leaves an earlier binding in place.
  if (settings.smtp_server.empty()) return kMailLibraryMissing;
  m.bound = std::move(settings);
  return 0;
}

plat::MailMessage ComposeLocked(const MailLibrary &m, std::string_view recipients, const char *subject,
                                std::string_view note, bool fax) {
  plat::MailMessage message;
  // An empty subject is still a given one; only a null pointer selects the level text.
  if (subject) message.subject = std::string(subject).substr(0, kMailSubjectMax);
  else message.subject = SeverityLevelText(m.setup.alert_prefix, note.empty() ? '\0' : note[0]);
  message.note = std::string(note.substr(0, kMailNoteMax));
  message.recipients = AlertRecipients(recipients, fax);
  return message;
}

} // namespace

std::string SeverityLevelText(const std::string &prefix, char severity_letter) {
  switch (severity_letter) {
  case 'C': return prefix + " Level 0 (Catastrophic)";
  case 'S': return prefix + " Level 1 (Serious)";
  case 'E': return prefix + " Level 2 (Errors)";
  case 'W': return prefix + " Level 3 (Warnings)";
  case 'I': return prefix + " Level 4 (Information)";
  }
  return prefix;
}

std::vector<std::string> AlertRecipients(std::string_view list, bool fax) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < list.size() && names.size() < kMailRecipientsMax) {
    size_t end = list.find(';', at);
    if (end == std::string_view::npos) end = list.size();
    // The cut comes before the fax wrapping, so a wrapped name can reach 5 + 255 + 1 = 261
    // characters. The list "a;;b" gives a, an empty name and b.
    const std::string name(list.substr(at, std::min(end - at, kMailNameMax)));
    names.push_back(fax ? "[fax:" + name + "]" : name);
    at = end + 1; // a list ending right after ';' adds no further name
  }
  return names;
}

void SetMailSetup(MailSetup setup) {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  m.setup = std::move(setup);
}

int LoadMapiLibrary() {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  return LoadLocked(m);
}

int FreeMapiLibrary() {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  m.bound.reset();
  return 0;
}

bool MapiLibraryLoaded() {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  return m.bound.has_value();
}

plat::MailMessage ComposeAlertMail(std::string_view recipients, const char *subject, std::string_view note,
                                   bool fax) {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  return ComposeLocked(m, recipients, subject, note, fax);
}

int SendAlertMail(std::string_view recipients, const char *subject, std::string_view note, bool fax) {
  MailLibrary &m = TheMailLibrary();
  std::lock_guard hold(m.lock);
  if (!m.bound) {
    if (!m.late_load_allowed) return kMailLibraryMissing;
    // Cleared before the load, so a failed attempt is spent too. LoadMapiLibrary can still bind
    // later.
    m.late_load_allowed = false;
    if (const int r = LoadLocked(m)) return r;
  }
  // The lock is held until SendMail returns, so other mail calls wait, even MapiLibraryLoaded and
  // SetMailSetup.
  return plat::SendMail(*m.bound, ComposeLocked(m, recipients, subject, note, fax));
}

int SendAlertFax(std::string_view recipients, std::string_view first, std::string_view second, int,
                 std::string_view, std::string_view user_script, std::string_view) {
  if (!user_script.empty()) return ExecProgram(user_script, 0);
  const std::string note = std::string(first) + "\n" + std::string(second);
  // With no subject given, the first letter of first picks the severity level: "Serious..." gives
  // Level 1.
  return SendAlertMail(recipients, nullptr, note, true);
}

int ExecProgram(std::string_view command_line, int) {
  const std::vector<std::string> argv = plat::SplitCommandLine(std::string(command_line));
  if (plat::StartDetachedProgram(argv) > 0) return kExecStarted;
  // errno is read straight after the failed start, before another call can change it.
  return errno == ENOENT ? kExecNotFound : kExecOutOfResources;
}

} // namespace common
