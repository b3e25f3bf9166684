// A statistics history file (".sdf", or the temporary "kiv2clhf.tmp"): the
// daemon's 4096-byte trace pages back to back, page k at byte k x 4096, no
// header; only the last page may be partial. Appends and the tail always
// go to the end of the whole pages, whatever a replay read last, so the
// file stays whole pages plus at most one partial page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace host {

inline constexpr char kTempHistoryName[] = "kiv2clhf.tmp";
// Free space a page append needs on the file's folder (512 KB).
inline constexpr uint64_t kHistoryMinFreeBytes = 0x80000;

class HistoryFile {
public:
  HistoryFile() = default;
  HistoryFile(const HistoryFile &) = delete;
  HistoryFile &operator=(const HistoryFile &) = delete;
  ~HistoryFile() { Close(); }

  // Creates or truncates path for reading and writing, mode 0600, with an
  // exclusive advisory lock (writes denied to others who ask). 0, or the
  // errno of the failed open (EWOULDBLOCK: another holds it).
  int Open(const std::string &path);
  // Opens a saved history for reading only, with a shared advisory lock
  // (a file a sampling view still writes is refused); never creates or
  // cuts it. 0, or the errno of the failed open (EWOULDBLOCK: in use).
  int OpenSaved(const std::string &path);
  bool ReadOnly() const { return readOnly_; }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string &Path() const { return path_; }
  // Closes; a second call does nothing.
  void Close();

  enum class WriteResult { Written, NoSpace, Failed };
  // Writes to a file opened by OpenSaved fail.
  // One whole page at the end of the whole pages (a partial last page is
  // cut off first). NoSpace: the folder has less than 512 KB free, nothing
  // written. Failed: the write failed or was short; the file is cut back
  // to its whole pages.
  WriteResult AppendPage(std::span<const uint8_t> page);
  // The received part of the newest page (fewer than 4096 bytes) after the
  // whole pages, replacing a partial page written before. Failed as above.
  WriteResult WriteTail(std::span<const uint8_t> tail);
  // Up to out.size() bytes from byte offset; the count read (0 at or past
  // the end, or on an error).
  size_t ReadAt(uint64_t offset, std::span<uint8_t> out) const;
  // The file's size in bytes (0 when closed).
  uint64_t Size() const;

private:
  uint64_t WholeEnd() const;
  WriteResult WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

  int fd_ = -1;
  bool readOnly_ = false;
  std::string path_;
};

// Free bytes available to the user on the folder of path; -1 when unknown.
int64_t HistoryFolderFreeBytes(const std::string &path);

} // namespace host
