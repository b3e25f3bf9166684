// The seam's calls on the simulated host: device files, the SCSI generic
// request protocol and the simulated clock.
#include "sim/sim_host.h"

#include <algorithm>
#include <cerrno>
#include <sys/select.h>

namespace sim {

namespace {
// Bounds only the data part of a reply: write accepts a replyLength of up to kSgHeaderSize +
// 1048576.
constexpr uint32_t kMaxReply = 1 << 20;
constexpr uint8_t kSgDriverSense = host::kDriverSense;

int fail(int error) {
  errno = error;
  return -1;
}

// Unless twelveByte forces 12, the opcode's top three bits pick the length: 0x12 is in group 0 and
// takes 6 bytes, 0x28 in group 1 takes 10, 0x88 in group 4 takes 16 and 0xA8 in group 5 takes 12.
size_t cdbLengthOf(uint8_t opcode, bool twelveByte) {
  if (twelveByte) return 12;
  switch (opcode >> 5) {
  case 0: return 6;
  case 4: return 16;
  case 5: return 12;
  default: return 10;
  }
}

// A path outside /dev/ gives an empty name, which open refuses; "/dev/sg1" gives "sg1".
std::string entryName(const std::string &path) {
  return path.rfind("/dev/", 0) == 0 ? path.substr(5) : std::string();
}
} // namespace

// Keeps only the entry's name, not a pointer into the model, so later calls look the device up
// again. Descriptors count up from nextFd_ and are not reused after close. The flags are ignored.
int SimHost::open(const std::string &path, int) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  OpenFile file;
  if (path == host::kKernelDevice) {
    if (model_->internalControllers().empty()) return fail(ENOENT);
    file.kernel = true;
  } else {
    std::string name = entryName(path);
    bool known = false;
    for (auto &c : model_->controllers)
      for (auto &p : c->paths) known = known || p.name == name;
    for (auto &d : model_->disks) known = known || d.path.name == name;
    for (auto &j : model_->jbods) known = known || j.path.name == name;
    if (!known || name.empty()) return fail(ENOENT);
    file.sg = name;
  }
  int fd = nextFd_++;
  files_[fd] = std::move(file);
  return fd;
}

int SimHost::close(int fd) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  return files_.erase(fd) ? 0 : fail(EBADF);
}

int SimHost::ioctl(int fd, unsigned long request, std::span<uint8_t> record, host::IoctlBuffers buffers) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  // Must run before the request is handled: it brings the units up to date and sets nowMs_, which
  // the command and its journal entry use.
  catchUp();
  auto it = files_.find(fd);
  if (it == files_.end()) return fail(EBADF);
  if (it->second.kernel) return kernelIoctl(request, record, buffers);
  if (request != host::kIoctlScsiId) return fail(ENOTTY);
  if (record.size() < host::kScsiIdSize) return fail(EINVAL);
  const std::string &name = it->second.sg;
  const SgPath *path = nullptr;
  for (auto &c : model_->controllers)
    for (auto &p : c->paths)
      if (p.name == name) path = &p;
  for (auto &d : model_->disks)
    if (d.path.name == name) path = &d.path;
  for (auto &j : model_->jbods)
    if (j.path.name == name) path = &j.path;
  // The name was known at open, but a device that has left the model since then ends here.
  if (!path) return fail(ENODEV);
  host::encodeScsiId(host::ScsiId{path->host, path->channel, path->target, path->lun, 0},
                     record.first<host::kScsiIdSize>());
  return 0;
}

// Runs the command to its end and stores the encoded reply for the next read; a second write
// before that read replaces it. A command that fails still counts as a successful write, its
// failure being told in the reply's header.
ssize_t SimHost::write(int fd, std::span<const uint8_t> buffer) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  catchUp();
  auto it = files_.find(fd);
  if (it == files_.end()) return fail(EBADF);
  if (it->second.kernel) return fail(EINVAL);
  // The request must hold its header and whole CDB, and ask for a reply of
  // a sane size; data may go one way only.
  if (buffer.size() <= host::kSgHeaderSize) return fail(EINVAL);
  host::SgHeader h = host::decodeSgHeader(buffer.first<host::kSgHeaderSize>());
  // The size check above left at least one byte after the header, so the opcode can be read before
  // the CDB's length is known.
  size_t cdbLength = cdbLengthOf(buffer[host::kSgHeaderSize], h.twelveByte);
  // The signed comparison comes first, so a negative replyLength is refused before the cast could
  // turn it into a huge number.
  if (buffer.size() < host::kSgHeaderSize + cdbLength || h.replyLength < int32_t(host::kSgHeaderSize) ||
      uint32_t(h.replyLength) > host::kSgHeaderSize + kMaxReply)
    return fail(EINVAL);
  auto cdb = buffer.subspan(host::kSgHeaderSize, cdbLength);
  auto dataOut = buffer.subspan(host::kSgHeaderSize + cdbLength);
  // replyLength counts the header too: kSgHeaderSize + 96 leaves 96 bytes for data.
  uint32_t allocation = uint32_t(h.replyLength) - host::kSgHeaderSize;
  if (!dataOut.empty() && allocation) return fail(EINVAL);

  Outcome out = runSg(it->second.sg, cdb, dataOut, allocation);
  addJournal("/dev/" + it->second.sg, "cdb", cdb, packOutcome(out.scsiStatus, out.hasSense, out.sense, out.hostStatus),
             out.why);

  host::SgHeader r;
  r.replyLength = h.replyLength;
  r.packId = h.packId;
  r.twelveByte = h.twelveByte;
  // The header carries the status shifted right by one bit, so a check condition, 0x02, is stored
  // as 0x01.
  r.targetStatus = uint8_t(out.scsiStatus >> 1);
  r.hostStatus = out.hostStatus;
  r.driverStatus = out.hasSense ? kSgDriverSense : 0;
  std::copy_n(out.sense.begin(), sizeof r.sense, r.sense);
  std::vector<uint8_t> &reply = it->second.reply;
  // The reply has the full length asked for, whatever the command produced; bytes beyond its data
  // stay zero.
  reply.assign(size_t(h.replyLength), 0);
  host::encodeSgHeader(r, std::span<uint8_t, host::kSgHeaderSize>(reply.data(), host::kSgHeaderSize));
  std::copy_n(out.data.begin(), std::min<size_t>(out.data.size(), allocation), reply.begin() + host::kSgHeaderSize);
  return ssize_t(buffer.size());
}

// A reply can be read once. A buffer shorter than the reply gets its beginning and the rest is
// dropped; with no reply pending, as on the kernel device, the result is EIO.
ssize_t SimHost::read(int fd, std::span<uint8_t> buffer) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  auto it = files_.find(fd);
  if (it == files_.end()) return fail(EBADF);
  std::vector<uint8_t> &reply = it->second.reply;
  if (reply.empty()) return fail(EIO);
  size_t n = std::min(buffer.size(), reply.size());
  std::copy_n(reply.begin(), n, buffer.begin());
  reply.clear();
  return ssize_t(n);
}

// Appends to names without clearing it. "/dev/rd" succeeds with nothing added when there are no
// internal controllers, while folders other than the two handled here give ENOENT.
int SimHost::listFolder(const std::string &path, std::vector<std::string> &names) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  if (path == "/dev/rd") {
    if (!model_->internalControllers().empty()) names.push_back("c0d0");
    return 0;
  }
  if (path != "/dev") return fail(ENOENT);
  names.push_back("null");
  if (!model_->internalControllers().empty()) names.push_back("rd");
  for (auto &c : model_->controllers)
    for (auto &p : c->paths) names.push_back(p.name);
  for (auto &d : model_->disks) names.push_back(d.path.name);
  for (auto &j : model_->jbods) names.push_back(j.path.name);
  return 0;
}

int SimHost::readLines(const std::string &path, std::vector<std::string> &lines) {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  // The length test must come first, since path.size() - 12 would wrap around for a shorter path.
  bool vendorList = path.size() >= 12 && path.compare(path.size() - 12, 12, "oemvendr.ids") == 0;
  if (!vendorList || !model_->hasVendorList) return fail(ENOENT);
  lines.insert(lines.end(), model_->vendorList.begin(), model_->vendorList.end());
  return 0;
}

int SimHost::waitMs(uint32_t ms) {
  double scale;
  {
    // The lock is held only while the clock is looked at, so other threads can use the host during
    // a real wait.
    std::lock_guard<SpinThenWaitMutex> hold(lock_);
    scale = clock_.scale();
    if (scale == 0) {
      // A frozen clock: the wait steps it, at once.
      clock_.step(ms);
      return 0;
    }
  }
  host::noticeWait(); // a wait in real time
  // A simulated wait shrinks by the clock's scale: 15000 ms at scale 10 becomes 1500 ms, passed to
  // select as 1 s and 500000 us.
  uint64_t real = uint64_t(double(ms) / scale);
  struct timeval timeout{time_t(real / 1000), suseconds_t((real % 1000) * 1000)};
  return ::select(0, nullptr, nullptr, nullptr, &timeout) < 0 ? -1 : 0;
}

uint64_t SimHost::monotonicMs() {
  std::lock_guard<SpinThenWaitMutex> hold(lock_);
  return clock_.nowMs();
}

} // namespace sim
