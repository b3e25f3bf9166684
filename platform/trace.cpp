/*
 * Writes trace messages to one of four places: a sink function, a stream, a named file or a set of
 * rotating log files. KelTraceLog filters by switch and class, then holds traceLock while
 * writeMessage picks the target. The rotating files carry their message count and a "current" or
 * "old" mark in the first line, which lets a restarted process find its file and count on from
 * there. KelTraceDump and the start and stop notes go through KelTraceLog too.
 */
#include "platform/trace.h"
#include "platform/kel_version.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>

uint8_t tracingOn = 1;
uint32_t enabledTraceClasses = KEL_TRACE_DEFAULT_CLASSES;
FILE *redirectFileP = nullptr;
namespace {
KelTraceSink redirectSink = nullptr;
}
char redirectFullFileName[256] = "";
std::string traceLogPath;
std::string traceLogBaseName;
uint32_t traceCountMax = 0;
uint8_t traceFileCountMax = 0;

namespace {

// State of the rotating files. The writer of each message holds the lock,
// so a message and its header update stay together.
std::mutex traceLock;
// Delays the search for an existing file until the first message that goes to the rotating files,
// so folder, base name and limits can be set before it.
bool firstUse = true;
uint32_t messageCount = 0;
// With no current file found, rotation steps on from 1, so a fresh start writes file 2 first.
uint32_t fileIndex = 1;
std::string currentPath;
bool continuedFile = false;  // the next write goes on a file found at first use

std::string folder() { return traceLogPath.empty() ? "/var/log/" : traceLogPath; }
std::string baseName() { return traceLogBaseName.empty() ? "kelapi" : traceLogBaseName; }
uint32_t countMax() { return traceCountMax ? traceCountMax : 80000; }
uint32_t fileCountMax() { return traceFileCountMax ? traceFileCountMax : 3; }

std::string fileName(uint32_t n) {
  char name[300];
  std::snprintf(name, sizeof name, "%s_%i.log", baseName().c_str(), int(n));
  return name;
}

// The 16-byte first line: count and "current" or "old".
void writeHeader(FILE *f, uint32_t count, const char *word) {
  // Fixed widths (7 + 1 + 7 + 1 bytes) let the line be rewritten in place without touching the
  // messages after it, as long as the count has at most seven digits.
  std::fseek(f, 0, SEEK_SET);
  std::fprintf(f, "%7d %-7s\n", int(count), word);
}

void markOld(const std::string &path, uint32_t count) {
  // Mode "r+" does not create the file, so a log that was removed meanwhile is not brought back
  // just to be marked old.
  if (FILE *f = std::fopen(path.c_str(), "r+")) {
    writeHeader(f, count, "old");
    std::fclose(f);
  }
}

// Creates every leading folder of path that ends before a slash or a
// backslash, shortest first; failures are ignored.
void makeLeadingFolders(const std::string &path) {
  // Starts at 1 to skip a leading slash: "/var/log/kelapi_2.log" tries "/var", then "/var/log".
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') ::mkdir(path.substr(0, i).c_str(), 0755);
}

void findCurrentFile() {
  for (uint32_t n = 1; n <= fileCountMax(); ++n) {
    std::string path = folder() + fileName(n);
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
      // Falls back to the same name in the working directory. If that file is current, currentPath
      // keeps the bare name and writing goes on there until the next rotation.
      path = fileName(n);
      f = std::fopen(path.c_str(), "r");
    }
    // A missing file is passed over: after a fresh start file 1 does not
    // exist yet while file 2 is current, and stopping there would truncate it.
    if (!f) continue;
    int count = 0;
    char word[16] = "";
    bool parsed = std::fscanf(f, "%d %15s", &count, word) == 2;
    std::fclose(f);
    // A first line that does not parse counts as "old".
    if (parsed && std::strcmp(word, "current") == 0) {
      messageCount = count < 0 ? 0 : uint32_t(count);
      fileIndex = n;
      currentPath = path;
      continuedFile = true;
      return;
    }
  }
}

// Opens the rotating file this message goes to, positioned at its end.
FILE *openCurrentFile() {
  bool fresh = false;
  if (firstUse) {
    firstUse = false;
    currentPath.clear();
    findCurrentFile();
    if (currentPath.empty()) fresh = true;
  }
  // With the default limit, message 80000 still goes to the old file; the next one marks it "old"
  // with that count and starts another.
  if (!fresh && messageCount >= countMax()) {
    markOld(currentPath, messageCount);
    fresh = true;
  }
  if (fresh) {
    continuedFile = false;
    messageCount = 1;
    // With three files the index runs 2, 3, 1, 2. The file it reaches is emptied below, so the
    // oldest messages go first.
    fileIndex = fileIndex % fileCountMax() + 1;
    currentPath = folder() + fileName(fileIndex);
    FILE *f = std::fopen(currentPath.c_str(), "w");
    if (!f) {
      // Folders are made only after a failed open, which spares the usual case the extra calls.
      makeLeadingFolders(currentPath);
      f = std::fopen(currentPath.c_str(), "w");
    }
    if (f) std::fclose(f);
  } else {
    ++messageCount;
  }
  // Mode "r+" is needed for the header: append mode would send that write to the end of the file.
  FILE *f = std::fopen(currentPath.c_str(), "r+");
  if (!f) return nullptr;
  writeHeader(f, messageCount, "current");
  std::fseek(f, 0, SEEK_END);
  if (fresh) {
    std::fputs(KelTraceBanner(), f);
  } else if (continuedFile) {
    std::fputs("\n", f);
    std::fputs(KelTraceBanner(), f);
  }
  continuedFile = false;
  return f;
}

// The order of the tests is the precedence: sink, stream, named file, rotating files. A named file
// that cannot be opened drops the message; it does not fall through to the rotating files.
void writeMessage(const char *format, va_list args) {
  if (redirectSink) {
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // real formatting.
    va_list sized;
    va_copy(sized, args);
    const int length = std::vsnprintf(nullptr, 0, format, sized);
    va_end(sized);
    if (length < 0) return;
    std::string text(size_t(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    redirectSink(text.c_str());
    return;
  }
  if (redirectFileP) {
    std::vfprintf(redirectFileP, format, args);
    // Flushed after each message so that the text does not wait in the stream's buffer.
    std::fflush(redirectFileP);
    return;
  }
  if (redirectFullFileName[0]) {
    if (FILE *f = std::fopen(redirectFullFileName, "a")) {
      std::vfprintf(f, format, args);
      std::fclose(f);
    }
    return;
  }
  if (FILE *f = openCurrentFile()) {
    std::vfprintf(f, format, args);
    std::fclose(f);
  }
}

}  // namespace

void KelTraceLog(uint32_t classMask, const char *format, ...) {
  if (!tracingOn || !(classMask & enabledTraceClasses) || !format) return;
  std::lock_guard<std::mutex> hold(traceLock);
  va_list args;
  va_start(args, format);
  writeMessage(format, args);
  va_end(args);
}

// The sink runs with traceLock held, so it must not trace or call a redirect function itself: the
// lock is not recursive. Installing it also turns tracing on.
uint32_t KelTraceRedirectSink(KelTraceSink sink) {
  if (!sink) return KEL_TRACE_REDIRECT_INVALID;
  std::lock_guard<std::mutex> hold(traceLock);
  redirectSink = sink;
  tracingOn = 1;
  return 0;
}

// The stream stays the caller's: it is not closed here and must remain open while messages go to
// it.
uint32_t KelTraceRedirectStart(FILE *stream) {
  if (!stream) return KEL_TRACE_REDIRECT_INVALID;
  // Checks the descriptor's access mode, so a read-only stream is refused now and not at the first
  // message.
  int flags = ::fcntl(::fileno(stream), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return KEL_TRACE_REDIRECT_FAILED;
  std::lock_guard<std::mutex> hold(traceLock);
  redirectFileP = stream;
  tracingOn = 1;
  return 0;
}

uint32_t KelTraceRedirectFile(const char *path) {
  // A result equal to the buffer size means no NUL within 256 bytes; the longest path taken has
  // 255 characters.
  if (!path || ::strnlen(path, sizeof redirectFullFileName) == sizeof redirectFullFileName)
    return KEL_TRACE_REDIRECT_INVALID;
  // Writing the banner also proves that the path can be opened before it replaces the current
  // target.
  FILE *f = std::fopen(path, "a");
  if (!f) return KEL_TRACE_REDIRECT_FAILED;
  std::fputs(KelTraceBanner(), f);
  std::fclose(f);
  std::lock_guard<std::mutex> hold(traceLock);
  std::strcpy(redirectFullFileName, path);
  tracingOn = 1;
  return 0;
}

void KelTraceStop() {
  if (!tracingOn) return;
  // Must come before the switch is cleared, or KelTraceLog would drop this note; KelTraceStart
  // sets the switch first for the same reason.
  KelTraceLog(KEL_TRACE_ALL, "Tracing Stopped\n");
  tracingOn = 0;
}

uint32_t KelTraceStart() {
  if (!tracingOn) {
    tracingOn = 1;
    KelTraceLog(KEL_TRACE_ALL, "Tracing Started\n");
  }
  return 0;
}

void KelTraceClassesClear(int flag) {
  if (flag) enabledTraceClasses = 0;
}
void KelTraceClassesAdd(uint32_t mask) { enabledTraceClasses |= mask; }
void KelTraceClassesDefault() { enabledTraceClasses = KEL_TRACE_DEFAULT_CLASSES; }

// Prints rows of 16 bytes with a decimal offset, and joins them into one message so that other
// threads' messages cannot split the dump.
void KelTraceDump(uint32_t classMask, const void *bytes, uint32_t length) {
  if (!tracingOn || !(classMask & enabledTraceClasses) || (!bytes && length)) return;
  auto *p = static_cast<const uint8_t *>(bytes);
  std::string text = "\n";
  bool previousZero = false, starsWritten = false;
  for (uint32_t row = 0; row < length; row += 16) {
    uint32_t n = length - row < 16 ? length - row : 16;
    bool zero = true;
    for (uint32_t i = 0; i < n; ++i) zero = zero && p[row + i] == 0;
    bool last = row + 16 >= length;
    // The first zero row of a run is printed and the rest fold into one line of stars, but the
    // last row is always shown so the length can be read. For 64 zero bytes: row 0, stars for 16
    // and 32, then row 48.
    if (zero && previousZero && !last) {
      if (!starsWritten) text += "****\n";
      starsWritten = true;
      continue;
    }
    char cell[16];
    std::snprintf(cell, sizeof cell, "%04d:  ", int(row));
    text += cell;
    for (uint32_t i = 0; i < n; ++i) {
      if (i == 8) text += "- ";
      std::snprintf(cell, sizeof cell, "%02x ", p[row + i]);
      text += cell;
    }
    text += "\n";
    previousZero = zero;
    if (!zero) starsWritten = false;
  }
  KelTraceLog(classMask, "%s", text.c_str());
}

// Returns a buffer shared by all calls, so the text holds only until the next call. The fraction
// is in hundredths: 345678 us prints as ",34".
const char *KelTraceTime() {
  static char buffer[32];
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  size_t n = std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  std::snprintf(buffer + n, sizeof buffer - n, ",%02i", int(now.tv_usec / 10000));
  return buffer;
}

// Built on the first call and kept. It takes no lock, which lets openCurrentFile call it while
// traceLock is held.
const char *KelTraceBanner() {
  static const std::string banner = [] {
    char version[16];
    struct utsname system {};
    ::uname(&system);
    char text[1400];
    std::snprintf(text, sizeof text,
                  "Helmgard KEL %s, cdate %s\nSystem: %s, rel %s, pl %s, ver %s\nSystem Name: %s\n\n",
                  kelGetVersion(version), "Mar 28 2002", system.sysname, system.release, system.machine,
                  system.version, system.nodename);
    return std::string(text);
  }();
  return banner.c_str();
}

// Makes the next rotating message search for a current file again; files on disk and redirections
// are left alone.
void KelTraceForgetCurrentFile() {
  std::lock_guard<std::mutex> hold(traceLock);
  firstUse = true;
  messageCount = 0;
  fileIndex = 1;
  currentPath.clear();
  continuedFile = false;
}
