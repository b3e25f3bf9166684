// The performance capture's front door, start and stop, the capture file's
// header and its page store.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "clients/platform/disk_space.h"
#include "clients/san/link/server_connection.h"
#include "protocol/kivs_hdr.h"

namespace san {

namespace ce = capture_error;

namespace {

// Copies from into a new file to (never over an existing one). False, and
// nothing left under to, on failure.
bool CopyNoReplace(const std::string &from, const std::string &to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t put = 0; ok && put < got;) {
      const ssize_t n = ::write(out, buffer + put, size_t(got - put));
      ok = n > 0;
      put += n > 0 ? n : 0;
    }
  }
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (!ok && out >= 0) ::unlink(to.c_str());
  return ok;
}

// Renames from to to unless to exists; across file systems (the data
// folder's and the chosen name's may differ) by a copy. False (from stays)
// on failure.
bool RenameNoReplace(const std::string &from, const std::string &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  if (errno != EXDEV || !CopyNoReplace(from, to)) return false;
  ::unlink(from.c_str());
  return true;
}

} // namespace

int CServerConnection::PerformanceCapture(uint8_t action, const std::string &file_name) {
  switch (action) {
  case 1:
    m_Capture.display = false;
    if (file_name.empty()) {
      // Not the working folder: another user may have planted a link there.
      if (Context().data_folder.empty()) {
        m_CommError = ce::kCreate;
        return -1;
      }
      m_Capture.file_name = Context().data_folder + "/" + kCaptureTempName;
      m_Capture.temporary = true;
    } else {
      m_Capture.file_name = file_name;
      m_Capture.temporary = false;
    }
    return StartCapture(1);
  case 2:
    if (m_Capture.worker_alive) {
      // The display would swap the capture's file and name under its worker.
      m_CommError = ce::kRunning;
      return -1;
    }
    m_Capture.display = true;
    m_Capture.file_name = file_name;
    m_Capture.temporary = false;
    return OpenCaptureForDisplay();
  case 3: return CloseCapture();
  case 0: {
    const int result = StopCapture();
    // A refused stop request leaves the worker running: it ends before the
    // file is touched.
    JoinCaptureWorker();
    KeepOrDeleteCapture(file_name);
    CloseCapture();
    return result;
  }
  }
  return 0;
}

int CServerConnection::KeepOrDeleteCapture(const std::string &new_name) {
  m_Capture.file.reset();
  if (!m_Capture.temporary) return 0;
  const std::string &temporary = m_Capture.file_name;
  if (new_name.empty() || new_name == kCaptureTempName) ::unlink(temporary.c_str());
  else if (new_name.size() <= kCaptureNameMax) RenameNoReplace(temporary, new_name);
  m_Capture.file_name.clear();
  m_Capture.temporary = false;
  return 0;
}

int CServerConnection::StartCapture(uint8_t append_mode) { return StartCaptureAs(false, 0, append_mode); }

int CServerConnection::StartCaptureWithHeader(uint8_t record_byte17, uint8_t append_mode) {
  uint64_t free_bytes = 0;
  plat::GetDriveFreeSpace(m_Capture.file_name, &free_bytes);
  if (free_bytes < kCaptureFreeSpaceMin) {
    m_CommError = ce::kLowSpace;
    return -1;
  }
  return StartCaptureAs(true, record_byte17, append_mode);
}

int CServerConnection::StartCaptureAs(bool header_form, uint8_t record_byte17, uint8_t append_mode) {
  CaptureState &c = m_Capture;
  // A running capture keeps everything it has: the check comes first.
  if (c.worker_alive || c.running) {
    m_CommError = ce::kRunning;
    return -1;
  }
  if (c.worker.joinable()) c.worker.join(); // one that ended on its own
  if (!c.temporary && c.file_name.size() > kCaptureNameMax) {
    m_CommError = ce::kCreate;
    return -1;
  }
  if (ResetCaptureState() != 0) return -1;
  c.stop = false;
  c.append_mode = append_mode;
  c.header_form = header_form;
  CaptureStartValues values;
  const int sent = SendCaptureStart(header_form ? kCaptureStartHeader : kCaptureStart, record_byte17, values);
  if (sent != 0) return sent;
  c.start = values;
  if (CreateCaptureFile() != 0) {
    m_CommError = ce::kCreate;
    return -1;
  }
  if (WriteCaptureHeader(*this) != 0) {
    // An unreadable file and a server that collects for nobody: undone.
    SendCaptureStop(header_form ? kCaptureStopHeader : kCaptureStop, record_byte17);
    c.file.reset();
    return -2;
  }
  auto link = std::make_shared<CServerConnection>(*this);
  c.worker_alive = true;
  c.worker = std::thread([this, link] { PerfCaptureThread(link); });
  return 0;
}

// Read, write, append, binary, truncated: every write goes to the end.
// The temporary file is made anew, exclusively and without following a
// link, so nothing that stood under its name is written through.
int CServerConnection::CreateCaptureFile() {
  m_Capture.file.reset();
  int flags = O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC;
  if (m_Capture.temporary) {
    ::unlink(m_Capture.file_name.c_str()); // a leftover of an earlier run; a link goes, not its target
    flags |= O_EXCL | O_NOFOLLOW;
  }
  const int fd = ::open(m_Capture.file_name.c_str(), flags, m_Capture.temporary ? 0600 : 0644);
  if (fd < 0) return -1;
  m_Capture.file.reset(::fdopen(fd, "a+b"));
  if (!m_Capture.file) {
    ::close(fd);
    return -1;
  }
  return 0;
}

int CServerConnection::StopCapture() {
  if (const int r = SendCaptureStop(kCaptureStop, 0)) return r;
  JoinCaptureWorker();
  return 0;
}

int CServerConnection::StopCaptureWithHeader(uint8_t record_byte17) {
  if (SendCaptureStop(kCaptureStopHeader, record_byte17) != 0) return -2;
  m_Capture.running = false;
  return 0;
}

int CServerConnection::StopCaptureAndWait() {
  if (!m_Capture.running && !m_Capture.worker_alive) {
    m_CommError = ce::kRunning;
    return -1;
  }
  JoinCaptureWorker();
  return 0;
}

int CServerConnection::SignalCaptureStop() {
  JoinCaptureWorker();
  return 0;
}

void CServerConnection::JoinCaptureWorker() {
  m_Capture.stop = true;
  if (m_Capture.worker.joinable()) m_Capture.worker.join();
}

int CServerConnection::ResetCaptureState() {
  ResetCaptureFlags();
  std::lock_guard hold(context_->capture_ring_lock);
  if (!m_Capture.ring.Allocate()) {
    m_CommError = ce::kNoMemory;
    return -1;
  }
  m_Capture.ring.Clear();
  return 0;
}

int CServerConnection::ResetCaptureFlags() {
  CaptureState &c = m_Capture;
  {
    std::lock_guard hold(context_->capture_ring_lock);
    c.ring.Clear();
    c.first_time = c.last_time = 0;
    c.loaded = c.ring_first = c.ring_last = 0;
  }
  c.last_record_status = 0;
  c.worker_error = 0;
  c.start = {};
  c.stop = false;
  c.first_page = true;
  c.page_counter = 1;
  c.first_written = c.last_written = 0;
  c.current_page = 0;
  c.more_to_load = false;
  return 0;
}

int CServerConnection::CloseCapture() {
  JoinCaptureWorker();
  {
    std::lock_guard hold(context_->capture_ring_lock);
    if (!m_Capture.display) m_Capture.running = false;
    m_Capture.ring.Free();
    m_Capture.loaded = m_Capture.ring_first = m_Capture.ring_last = 0;
  }
  m_Capture.file.reset();
  m_Capture.display_file.reset();
  m_CommError = m_LastServerError = 0;
  m_Capture.last_record_status = 0;
  return 0;
}

int CServerConnection::WriteStatisticsReport() { return WriteCaptureHeader(*this); }

// The header goes out whole once every request has been answered, so a
// failed request leaves no half header behind.
int CServerConnection::WriteCaptureHeader(CServerConnection &link) {
  CaptureState &c = m_Capture;
  if (!c.file) return -2;
  if (c.header_form) {
    const auto block = TroubleShooterBlock(c.start);
    if (std::fwrite(block.data(), 1, block.size(), c.file.get()) != block.size() || std::fflush(c.file.get()))
      return -2;
    c.header_bytes = block.size();
    return 0;
  }
  CaptureHeaderPages pages;
  pages.Add(TitleRecord());
  pages.Add(CreatedOnRecord(std::time(nullptr)));
  if (const int r = link.GetControllerList()) return r;
  const uint8_t controllers = link.m_Buffer[proto::kKhCtl];
  constexpr size_t kInfoSize = 256;
  for (uint8_t i = 0; i < controllers; ++i) {
    if (const int r = link.GetControllerInfoNew(i)) return r;
    const std::vector<uint8_t> info(link.m_Buffer.begin(), link.m_Buffer.begin() + kInfoSize);
    pages.Add(ControllerRecord(i, info));
    const uint8_t channels = info[36], targets = info[38], drives = info[26], type_code = info[109];
    for (uint8_t j = 0; j < channels; ++j)
      for (uint8_t k = 0; k < targets; ++k)
        if (link.GetPhysDeviceInfo(i, j, k, 0) == 0) pages.Add(PhysDeviceRecord(i, j, k));
    for (uint8_t j = 0; j < drives; ++j)
      if (link.GetLogDeviceInfo(i, j) == 0) pages.Add(LogDriveRecord(type_code, i, j));
  }
  const std::vector<uint8_t> header = pages.Finish(c.start);
  if (std::fwrite(header.data(), 1, header.size(), c.file.get()) != header.size() || std::fflush(c.file.get()))
    return -2;
  c.header_bytes = header.size();
  return 0;
}

int CServerConnection::WriteCapturePage(CServerConnection &link, std::span<const uint8_t> page) {
  CaptureState &c = m_Capture;
  std::FILE *f = c.file.get();
  if (!f) return -1;
  if (c.append_mode) {
    std::fseek(f, 0, SEEK_END);
  } else if (c.page_counter > kRingFilePages) {
    // The ring file starts anew: its header again, this page dropped.
    c.page_counter = 1;
    const int r = RestartRingFile(link);
    c.first_written = c.page_counter + 1;
    c.last_written = c.page_counter;
    return r;
  } else {
    // Page k lies behind the whole header (a file still open for
    // appending puts it at its end, the same place).
    std::fseek(f, long(c.header_bytes + uint64_t(c.page_counter - 1) * kCapturePageSize), SEEK_SET);
  }
  if (std::fwrite(page.data(), 1, kCapturePageSize, f) != kCapturePageSize || std::fflush(f)) return -1;
  c.first_written = 1;
  c.last_written = c.page_counter++;
  return 0;
}

// The ring file starts anew on the descriptor the start opened, never by
// its name again: whatever has been put under the name since (a link
// planted there) is not written through.
int CServerConnection::RestartRingFile(CServerConnection &link) {
  CaptureState &c = m_Capture;
  std::FILE *f = c.file.get();
  if (!f || std::fflush(f) != 0 || ::ftruncate(::fileno(f), 0) != 0 || std::fseek(f, 0, SEEK_SET) != 0 ||
      WriteCaptureHeader(link) != 0) {
    c.file.reset();
    return -1;
  }
  // Read and write without appending from now on, so pages land where
  // they are put.
  const int fd = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
  const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
  std::FILE *ring = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_APPEND) == 0 ? ::fdopen(fd, "r+b") : nullptr;
  if (!ring && fd >= 0) ::close(fd);
  c.file.reset(ring);
  return ring ? 0 : -1;
}

} // namespace san
