/*
 * Sends an alert as mail or fax, through the mail library or by running a user's command template
 * that reads the text from a message file. A script send writes the file, expands the template,
 * starts the command, then ties the file's removal to the end of the started processes. Files of
 * launcher scripts wait in one shared list, which the next WriteMessageFile sweeps; for a fax
 * script started here, SendAlertFax leaves the removal to the release callback.
 * SetMessageFileFolder has to come first, or script sends end with kMessageFileFailed.
 */
#include "clients/host/events/alert_senders.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/command_template.h"
#include "clients/common/link/host_bridge.h"
#include "clients/platform/process.h"

namespace host {
namespace {

using common::TemplateSequence;

// The message folder, and the message files of scripts the launcher runs
// with the host processes that read them.
struct MessageFiles {
  // Guards folder and with_launcher. It is not recursive, so code that holds it must not call
  // SweepMessageFiles or KeepForLauncher.
  std::mutex lock;
  std::string folder;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> with_launcher;
};

MessageFiles &TheMessageFiles() {
  static MessageFiles files;
  return files;
}

// Keeps file until the launcher no longer runs any of processes.
void KeepForLauncher(const std::string &file, std::vector<uint32_t> processes) {
  // With no process recorded a later sweep has nothing to wait for, so the file goes at once. A
  // mail whose recipients are all empty ends here too.
  if (processes.empty()) {
    RemoveMessageFile(file);
    return;
  }
  MessageFiles &files = TheMessageFiles();
  std::lock_guard<std::mutex> hold(files.lock);
  files.with_launcher.emplace_back(file, std::move(processes));
}

bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  // write may take only part of the text: 100 of 250 bytes leaves 150 for the next pass. An
  // interrupted call is retried, while another error or 0 bytes taken fails. Empty text succeeds
  // without a write.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else return false;
  }
  return true;
}

// Runs one script line through the launcher. False when it was too long or
// not run; the process the launcher started joins processes.
bool RunScriptLine(const std::string &line, std::vector<uint32_t> &processes) {
  // The limit applies to the expanded line, quoting included: 1023 characters run, 1024 are
  // refused before the launcher is asked.
  if (line.size() > kScriptLineMax) return false;
  uint32_t process = 0;
  if (common::RunHostCommand(line, &process) != 0) return false;
  if (process != 0) processes.push_back(process);
  return true;
}

} // namespace

void SetMessageFileFolder(std::string folder) {
  MessageFiles &files = TheMessageFiles();
  std::lock_guard<std::mutex> hold(files.lock);
  files.folder = std::move(folder);
}

int WriteMessageFile(std::string_view text, std::string *name) {
  // Runs before the lock below is taken, since the sweep locks the same mutex.
  SweepMessageFiles();
  std::string file;
  {
    MessageFiles &files = TheMessageFiles();
    std::lock_guard<std::mutex> hold(files.lock);
    if (files.folder.empty()) return kMessageFileFailed;
    file = files.folder + "/messagefile.XXXXXX";
  }
  // A name of its own, made anew: nothing planted there is opened.
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return kMessageFileFailed;
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text);
  // close stands first in the test so the descriptor is closed even after a failed write. Its own
  // failure counts too, because an error in storing the text may show only then, and a script must
  // not get an incomplete file.
  if (::close(fd) != 0 || !written) {
    ::unlink(file.c_str());
    return kMessageFileFailed;
  }
  if (name) *name = file;
  return 0;
}

void RemoveMessageFile(const std::string &name) { ::unlink(name.c_str()); }

void SweepMessageFiles() {
  MessageFiles &files = TheMessageFiles();
  std::vector<std::pair<std::string, std::vector<uint32_t>>> kept;
  {
    std::lock_guard<std::mutex> hold(files.lock);
    // Taking the whole list leaves it empty, so a sweep on another thread cannot handle the same
    // entries twice.
    kept.swap(files.with_launcher);
  }
  // Asked outside the lock: the launcher answers in its own time.
  std::vector<std::pair<std::string, std::vector<uint32_t>>> running;
  for (auto &[file, processes] : kept) {
    // Mail scripts share one file across recipients, so it stays until the last of its processes
    // has left this list.
    std::erase_if(processes, [](uint32_t process) {
      uint32_t state = 0;
      return common::QueryHostProcess(process, &state) == 0 || state != common::kStillActive;
    });
    if (processes.empty()) RemoveMessageFile(file);
    else running.emplace_back(std::move(file), std::move(processes));
  }
  std::lock_guard<std::mutex> hold(files.lock);
  // Appended, not assigned: entries that another thread added during the queries are already in
  // the list and would be lost.
  for (auto &entry : running) files.with_launcher.push_back(std::move(entry));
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
        // Needs its own case, as the default would put the NUL character itself into the command
        // line.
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
  // The table holds references, so the three strings must outlive it. Both callers expand while
  // their own parameters are alive.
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

} // namespace

std::string FaxScriptLine(std::string_view script, const std::string &numbers, const std::string &name,
                          const std::string &message_file) {
  return common::ExpandCommandTemplate(script, FaxSequences(numbers, name, message_file), true);
}

std::vector<std::string> FaxScriptArguments(std::string_view script, const std::string &numbers,
                                            const std::string &name, const std::string &message_file) {
  // Splitting comes before expanding, so NAME=%H with the name "Night Shift" becomes the single
  // argument "NAME=Night Shift". No shell reads these words, hence the final false below: quotes
  // added around a value would reach the program as text.
  std::vector<std::string> argv = plat::SplitCommandLine(std::string(script));
  const common::SequenceTable table = FaxSequences(numbers, name, message_file);
  for (std::string &word : argv) word = common::ExpandCommandTemplate(word, table, false);
  return argv;
}

int RunMailScript(const plat::MailMessage &message, std::string_view script) {
  std::string file;
  if (WriteMessageFile(message.note, &file) != 0) return kMessageFileFailed;
  int result = 0;
  std::vector<uint32_t> processes;
  for (const std::string &recipient : message.recipients) {
    if (recipient.empty()) continue; // counted, not addressed
    // A failed line does not stop the loop; later recipients are still tried, and the result stays
    // kScriptRunFailed even if they succeed.
    if (!RunScriptLine(MailScriptLine(script, file, recipient, message.subject), processes)) result = kScriptRunFailed;
  }
  KeepForLauncher(file, std::move(processes));
  return result;
}

int RunFaxScript(std::string_view numbers, std::string_view name, std::string_view, std::string_view message,
                 std::string_view script) {
  std::string file;
  if (WriteMessageFile(message, &file) != 0) return kMessageFileFailed;
  std::vector<uint32_t> processes;
  const bool ran = RunScriptLine(FaxScriptLine(script, std::string(numbers), std::string(name), file), processes);
  KeepForLauncher(file, std::move(processes));
  return ran ? 0 : kScriptRunFailed;
}

int SendAlertMail(std::string_view recipients, const char *subject, std::string_view message, int fax,
                  std::string_view script) {
  if (script.empty()) return common::SendAlertMail(recipients, subject, message, fax != 0);
  return RunMailScript(common::ComposeAlertMail(recipients, subject, message, fax != 0), script);
}

LocalFaxScript StartFaxScriptHere(std::string_view numbers, std::string_view name, std::string_view message,
                                  std::string_view script) {
  LocalFaxScript run;
  if (WriteMessageFile(message, &run.message_file) != 0) {
    run.result = kMessageFileFailed;
    return run;
  }
  run.pid = plat::StartProgram(
      FaxScriptArguments(script, std::string(numbers), std::string(name), run.message_file));
  // Without a process nobody will read the file, so it is removed here. On success the pid and the
  // file pass to the caller.
  if (run.pid <= 0) {
    RemoveMessageFile(run.message_file);
    run.result = kScriptRunFailed;
    return run;
  }
  run.result = 0;
  return run;
}

int SendAlertFax(std::string_view numbers, std::string_view name, std::string_view level, std::string_view message,
                 int, std::string_view, std::string_view script) {
  if (!script.empty()) {
    if (common::HostBridgeOpen()) return RunFaxScript(numbers, name, level, message, script);
    const LocalFaxScript run = StartFaxScriptHere(numbers, name, message, script);
    // Left to run; its message file goes when it ends.
    if (run.result == 0) plat::ReleaseProcess(run.pid, [file = run.message_file] { RemoveMessageFile(file); });
    return run.result;
  }
  const std::string body = std::string(name) + "\n" + std::string(message);
  return SendAlertMail(numbers, nullptr, body, 1, "");
}

} // namespace host
