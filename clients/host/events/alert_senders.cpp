#include "clients/host/events/alert_senders.h"

#include <atomic>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/command_template.h"
#include "clients/common/link/host_bridge.h"
#include "clients/platform/process.h"

namespace host {
namespace {

using common::TemplateSequence;

std::atomic<unsigned> g_next_message_file{0};

bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else return false;
  }
  return true;
}

// Runs one script line through the launcher. False when it was too long or
// not run.
bool RunScriptLine(const std::string &line) {
  if (line.size() > kScriptLineMax) return false;
  return common::RunHostCommand(line) == 0;
}

} // namespace

int WriteMessageFile(std::string_view text, std::string *name) {
  const std::string file = "messagefile." + std::to_string(g_next_message_file++ % kMessageFiles);
  // Never through a link someone left in its place.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return kMessageFileFailed;
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text);
  if (::close(fd) != 0 || !written) return kMessageFileFailed;
  if (name) *name = file;
  return 0;
}

std::string MailScriptLine(std::string_view script, const std::string &message_file, const std::string &recipient,
                           const std::string &subject) {
  return common::ExpandCommandTemplate(
      script,
      [&](char c) -> TemplateSequence {
        switch (c) {
        case 'M': case 'm': return {TemplateSequence::Value, message_file};
        case 'R': case 'r': return {TemplateSequence::Value, recipient};
        case 'S': case 's': return {TemplateSequence::Value, subject};
        case '%': return {TemplateSequence::Literal, "%"};
        case '\0': return {TemplateSequence::Literal, "%"};
        default: return {TemplateSequence::Literal, std::string("%") + c};
        }
      },
      true);
}

namespace {

// The fax script's sequences: "%N" the numbers, "%H" the name, "%M" the
// message file, "%%" one '%'; any other '%' is dropped, the character
// after it stays.
common::SequenceTable FaxSequences(const std::string &numbers, const std::string &name,
                                   const std::string &message_file) {
  return [&numbers, &name, &message_file](char c) -> TemplateSequence {
    switch (c) {
    case 'N': case 'n': return {TemplateSequence::Value, numbers};
    case 'H': case 'h': return {TemplateSequence::Value, name};
    case 'M': case 'm': return {TemplateSequence::Value, message_file};
    case '%': return {TemplateSequence::Literal, "%"};
    case '\0': return {};
    default: return {TemplateSequence::Literal, std::string(1, c)};
    }
  };
}

// Runs the fax script here, its arguments as FaxScriptArguments gives
// them; with wait it waits for the script's end. 0, or kScriptRunFailed
// when it could not start, kScriptFailed when it ended with a status.
int RunLocalFaxScript(const std::vector<std::string> &argv, bool wait) {
  if (!wait) return plat::StartDetachedProgram(argv) > 0 ? 0 : kScriptRunFailed;
  const pid_t pid = plat::StartProgram(argv);
  if (pid <= 0) return kScriptRunFailed;
  int code = 0;
  if (!plat::WaitForProcess(pid, &code)) return kScriptRunFailed;
  return code == 0 ? 0 : kScriptFailed;
}

} // namespace

std::string FaxScriptLine(std::string_view script, const std::string &numbers, const std::string &name,
                          const std::string &message_file) {
  return common::ExpandCommandTemplate(script, FaxSequences(numbers, name, message_file), true);
}

std::vector<std::string> FaxScriptArguments(std::string_view script, const std::string &numbers,
                                            const std::string &name, const std::string &message_file) {
  std::vector<std::string> argv = plat::SplitCommandLine(std::string(script));
  const common::SequenceTable table = FaxSequences(numbers, name, message_file);
  for (std::string &word : argv) word = common::ExpandCommandTemplate(word, table, false);
  return argv;
}

int RunMailScript(const plat::MailMessage &message, std::string_view script) {
  std::string file;
  if (WriteMessageFile(message.note, &file) != 0) return kMessageFileFailed;
  int result = 0;
  for (const std::string &recipient : message.recipients) {
    if (recipient.empty()) continue; // counted, not addressed
    if (!RunScriptLine(MailScriptLine(script, file, recipient, message.subject))) result = kScriptRunFailed;
  }
  return result;
}

int RunFaxScript(std::string_view numbers, std::string_view name, std::string_view, std::string_view message,
                 std::string_view script) {
  std::string file;
  if (WriteMessageFile(message, &file) != 0) return kMessageFileFailed;
  return RunScriptLine(FaxScriptLine(script, std::string(numbers), std::string(name), file)) ? 0 : kScriptRunFailed;
}

int SendAlertMail(std::string_view recipients, const char *subject, std::string_view message, int fax,
                  std::string_view script) {
  if (script.empty()) return common::SendAlertMail(recipients, subject, message, fax != 0);
  return RunMailScript(common::ComposeAlertMail(recipients, subject, message, fax != 0), script);
}

int SendAlertFax(std::string_view numbers, std::string_view name, std::string_view level, std::string_view message,
                 int, std::string_view, std::string_view script, bool wait_for_script) {
  if (!script.empty()) {
    if (common::HostBridgeOpen()) return RunFaxScript(numbers, name, level, message, script);
    std::string file;
    if (WriteMessageFile(message, &file) != 0) return kMessageFileFailed;
    return RunLocalFaxScript(FaxScriptArguments(script, std::string(numbers), std::string(name), file),
                             wait_for_script);
  }
  const std::string body = std::string(name) + "\n" + std::string(message);
  return SendAlertMail(numbers, nullptr, body, 1, "");
}

} // namespace host
