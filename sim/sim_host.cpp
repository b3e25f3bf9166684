/*
 * Carries out requests against the simulated host's model and turns their results into SCSI
 * status, sense data and journal entries. An sg request enters through runSg, which answers for
 * disks and enclosures itself and passes controller requests to runController; a request on the
 * kernel device enters through kernelIoctl. Both routes ask takeInjection whether an armed failure
 * replaces the command, and otherwise reach runCommand, which runs a row of the command table. The
 * code expects the host's lock to be held and catchUp to have run, so that nowMs_ is the time of
 * the current request.
 */
#include "sim/sim_host.h"
#include "sim/operations.h"
#include "sim/pages.h"
#include "sim/partner.h"

#include "platform/ncmd_cdb.h"
#include "platform/status.h"
#include "protocol/bytes.h"

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

constexpr uint8_t kCheckCondition = 0x02;  // SAM status
constexpr uint8_t kDidNoConnect = 0x01, kDidError = 0x07;  // transport failures
// The oldest entries are dropped beyond this many, but seq keeps counting, so a reader can tell
// that entries are gone.
constexpr size_t kJournalKept = 512;
constexpr uint32_t kMaxTransfer = 1 << 20;

int fail(int error) {
  errno = error;
  return -1;
}

} // namespace

// Writes only these five bytes and leaves the others alone, so the residue runCommand puts in
// bytes 3 to 6 survives. Byte 7 is the additional length: 10 more bytes make 18 in all.
void setSense(std::array<uint8_t, 64> &sense, uint8_t key, uint8_t asc, uint8_t ascq) {
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
}

// A transport failure outranks the SCSI status, as no status came back from the device then.
uint32_t packOutcome(uint8_t scsiStatus, bool hasSense, const std::array<uint8_t, 64> &sense, uint8_t hostStatus) {
  if (hostStatus) return PS_FAILED_NO_SENSE;
  if (scsiStatus == 0) return 0;
  return psPackStatus(scsiStatus, hasSense ? sense.data() : nullptr);
}

SimHost::SimHost(std::unique_ptr<Host> model) : model_(std::move(model)) { clock_.setScale(model_->timeScale); }

SimHost::~SimHost() = default;

void SimHost::catchUp() {
  nowMs_ = clock_.nowMs();
  bool changed = false;
  for (auto &u : model_->units) {
    // The call stands left of the || on purpose: with changed first, a unit that changed would
    // keep the later ones from advancing.
    changed = advance(*u, model_->rates, nowMs_) || changed;
    changed = advancePartner(*u, nowMs_) || changed;
  }
  // Persists once after the loop, however many units changed.
  if (changed) persistLocked();
}

// kind and why are stored as bare pointers, so they must outlive the entry; string literals do.
// The time is that of the last catchUp, not of this call.
void SimHost::addJournal(std::string where, const char *kind, std::span<const uint8_t> bytes, uint32_t status,
                         const char *why) {
  JournalEntry e;
  e.why = why;
  e.ms = nowMs_;
  e.where = std::move(where);
  e.kind = kind;
  e.size = uint8_t(std::min(bytes.size(), JournalEntry::kMaxBytes));
  std::copy_n(bytes.begin(), e.size, e.stored.begin());
  e.status = status;
  e.seq = ++journalCount_;
  journal_.push_back(std::move(e));
  while (journal_.size() > kJournalKept) journal_.pop_front();
}

// The first matching entry decides alone: while its skip lasts, the command goes through and later
// matches are not looked at. With skip 2 and count 1, two commands pass, the third fails and the
// entry is removed.
const Injection *SimHost::takeInjection(const Controller &c, Injection::Match match, uint8_t code) {
  for (auto it = injections_.begin(); it != injections_.end(); ++it) {
    if (it->controller != c.id || it->match != match || it->code != code) continue;
    if (it->skip > 0) {
      --it->skip;
      return nullptr;
    }
    // The entry may be erased below, so the caller gets a copy. It holds until the same thread
    // takes another injection.
    static thread_local Injection taken;
    taken = *it;
    if (--it->count == 0) injections_.erase(it);
    return &taken;
  }
  return nullptr;
}

// Runs one row and shapes its result. A nonzero ctx.status is a refusal and outranks deviceSense;
// in both cases out.data stays empty, whatever the command had produced.
SimHost::Outcome SimHost::runCommand(CommandContext &ctx, const CommandRow *row) {
  // Discards a reason left by an earlier command, so that the one taken after the run belongs to
  // this command.
  takeRefusalReason();
  if (!row) ctx.status = st::kUnhandled;
  else if (row->kind != CommandKind::NewInterface || !lockRefuses(ctx)) row->run(ctx);
  // The row's refused hook runs after a refusal and may itself change the model, which is why
  // persisting waits until the end.
  if (row && ctx.status && row->refused) row->refused(ctx);
  Outcome out;
  out.why = takeRefusalReason();
  if (!ctx.status) out.why = nullptr;
  size_t produced = ctx.dataIn.size();
  // The residue is the allocation left unused: 36 bytes produced for 252 allocated give 216. An
  // overrun sets the top bit and counts the excess: 300 bytes for 252 give 0x80000030.
  uint32_t residue = produced > ctx.allocation ? 0x80000000u | uint32_t(std::min<size_t>(produced - ctx.allocation, 0x7FFFFFFF))
                                               : uint32_t(ctx.allocation - produced);
  out.sense[0] = 0x70;
  // The residue is stored on success too, with hasSense still false, because kernelIoctl copies
  // the sense bytes out whatever the outcome.
  proto::put_u32be(&out.sense[3], residue);
  if (ctx.status) {
    out.scsiStatus = kCheckCondition;
    out.hasSense = true;
    // The 16-bit status is split over ASC and ASCQ: 0x0123 becomes 0x01 and 0x23.
    setSense(out.sense, 9, uint8_t(ctx.status >> 8), uint8_t(ctx.status));
  } else if (ctx.deviceSense) {
    out.scsiStatus = kCheckCondition;
    out.hasSense = true;
    // Clears the residue first, so that only the device's own sense bytes are reported.
    out.sense.fill(0);
    std::copy(ctx.deviceSense->begin(), ctx.deviceSense->end(), out.sense.begin());
  } else {
    ctx.dataIn.resize(std::min<size_t>(produced, ctx.allocation));
    out.data = std::move(ctx.dataIn);
  }
  if (ctx.changed) persistLocked();
  return out;
}

// An injected failure in place of a command: what its refusal undoes.
void SimHost::undoRefused(CommandContext &ctx, const CommandRow *row) {
  // Used where runCommand is bypassed, so it has to call the hook and persist by itself. Rows
  // without a hook have nothing to undo.
  if (!row || !row->refused) return;
  row->refused(ctx);
  if (ctx.changed) persistLocked();
}

// An armed failure in place of the command, when one matches.
bool SimHost::injected(const Injection *inj, Outcome &out) {
  // Returning false leaves out untouched, and the caller goes on to run the command.
  if (!inj) return false;
  using Mode = Injection::Mode;
  if (inj->mode == Mode::Transport) {
    out.hostStatus = kDidError;
    return true;
  }
  out.scsiStatus = kCheckCondition;
  // NoSense and KernelResult keep the sense bytes all zero. The last branch below therefore serves
  // Status alone.
  out.hasSense = inj->mode != Mode::NoSense && inj->mode != Mode::KernelResult;
  if (inj->mode == Mode::KernelResult) out.kernelResult = inj->kernelResult;
  else if (inj->mode == Mode::UnitAttention) setSense(out.sense, 6, 0x29, 0);  // power on or reset occurred
  else if (inj->mode == Mode::Sense) setSense(out.sense, inj->senseKey, inj->asc, inj->ascq);
  else if (out.hasSense) setSense(out.sense, 9, uint8_t(inj->status >> 8), uint8_t(inj->status));
  return true;
}

SimHost::Outcome SimHost::runController(Controller &c, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                                        uint32_t allocation) {
  Outcome out;
  // Tested before the injections, so a failed controller does not use up an armed one.
  if (c.failed) {
    out.hostStatus = kDidNoConnect;
    return out;
  }
  // A Cdb injection matches the raw opcode and is tried before those that match a code inside the
  // command.
  if (injected(takeInjection(c, Injection::Match::Cdb, cdb[0]), out))
    return out;
  CommandContext ctx(*model_, c, *c.unit, nowMs_);
  ctx.dataOut = dataOut;
  ctx.allocation = allocation;
  std::copy_n(cdb.begin(), std::min<size_t>(cdb.size(), ctx.cdb.size()), ctx.cdb.begin());
  switch (cdb[0]) {
  case 0x12: {
    // Only the standard inquiry is answered; one with the EVPD bit or a page code falls through to
    // the check condition at the end.
    if (cdb[1] & 1 || cdb[2]) break;
    std::vector<uint8_t> inquiry = controllerInquiry(c);
    out.data.assign(inquiry.begin(), inquiry.begin() + std::min<size_t>(inquiry.size(), allocation));
    return out;
  }
  case 0x00: return out;
  case host::kNcmdCdbOpcode: {
    if (cdb.size() < 10) break;
    // The mailbox is decoded before the injection is tried, because undoRefused hands the same
    // context to the row's hook.
    host::decodeNcmdCdb(cdb.first<10>(), ctx.mailbox);
    // Keeps the low three bits, so 0x0B is taken as channel 3.
    ctx.mailbox[host::kMbChannel] &= 7;
    uint8_t sub = ctx.mailbox[host::kMbSubCode];
    if (injected(takeInjection(c, Injection::Match::SubOpcode, sub), out)) {
      undoRefused(ctx, findCommand(CommandKind::NewInterface, sub));
      return out;
    }
    return runCommand(ctx, findCommand(CommandKind::NewInterface, sub));
  }
  case host::kOldCmdCdbOpcode:
    if (injected(takeInjection(c, Injection::Match::Opcode, cdb[2]), out)) {
      undoRefused(ctx, findCommand(CommandKind::OldInterface, cdb[2]));
      return out;
    }
    return runCommand(ctx, findCommand(CommandKind::OldInterface, cdb[2]));
  case host::kScsiRelayCdbOpcode:
    // Byte 3 holds two 4-bit numbers: 0x25 gives 2 and 5.
    ctx.device = Address{uint8_t(cdb[3] >> 4), uint8_t(cdb[3] & 0x0F), 0};
    return runCommand(ctx, findCommand(CommandKind::ScsiRelay, cdb[2]));
  default: break;
  }
  out.scsiStatus = kCheckCondition;
  out.hasSense = true;
  setSense(out.sense, 5, 0x20, 0);  // ILLEGAL REQUEST, invalid command operation code
  return out;
}

// A failed path answers first, then a pending unit attention, and only then is the name looked up
// among controllers, disks and enclosures. A request on a failed path thus leaves the unit
// attention pending.
SimHost::Outcome SimHost::runSg(const std::string &sg, std::span<const uint8_t> cdb, std::span<const uint8_t> dataOut,
                                uint32_t allocation) {
  Outcome out;
  if (model_->failedPaths.count(sg)) {
    out.scsiStatus = kCheckCondition;
    out.hasSense = true;
    setSense(out.sense, 2, 0x04, 0);  // NOT READY, logical unit not ready
    return out;
  }
  if (auto ua = unitAttentions_.find(sg); ua != unitAttentions_.end() && ua->second > 0) {
    // Each request uses up one: a count of 2 fails two requests, and the third is carried out.
    if (--ua->second == 0) unitAttentions_.erase(ua);
    out.scsiStatus = kCheckCondition;
    out.hasSense = true;
    setSense(out.sense, 6, 0x29, 0);  // UNIT ATTENTION: power on or reset occurred
    return out;
  }
  for (auto &c : model_->controllers)
    for (auto &p : c->paths)
      if (p.name == sg) return runController(*c, cdb, dataOut, allocation);
  // Cuts the data to the allocation, as a device does when the initiator asks for less than it
  // has.
  auto answer = [&](std::vector<uint8_t> data) {
    out.data.assign(data.begin(), data.begin() + std::min<size_t>(data.size(), allocation));
    return out;
  };
  auto illegal = [&] {
    out.scsiStatus = kCheckCondition;
    out.hasSense = true;
    // INQUIRY and RECEIVE DIAGNOSTIC RESULTS get 0x24, invalid field in CDB; other opcodes get
    // 0x20, invalid command operation code.
    setSense(out.sense, 5, cdb[0] == 0x12 || cdb[0] == 0x1C ? 0x24 : 0x20, 0);
    return out;
  };
  for (auto &d : model_->disks) {
    if (d.path.name != sg) continue;
    if (cdb[0] == 0x00) return out;
    if (cdb[0] != 0x12 || cdb[2]) return illegal();
    Device dev;
    dev.vendor = d.vendor;
    dev.product = d.product;
    dev.revision = d.revision;
    std::vector<uint8_t> inquiry = deviceInquiry(dev);
    // Puts the company id in big-endian order over bytes 42 to 44, so 0x123456 is stored as 12 34
    // 56. deviceInquiry must return at least 45 bytes for this.
    inquiry[42] = uint8_t(d.companyId >> 16);
    inquiry[43] = uint8_t(d.companyId >> 8);
    inquiry[44] = uint8_t(d.companyId);
    return answer(inquiry);
  }
  for (auto &j : model_->jbods) {
    if (j.path.name != sg) continue;
    std::vector<uint8_t> page(kInquirySize);
    if (cdb[0] == 0x00) return out;
    if (cdb[0] == 0x12 && cdb[2] == 0) {
      // The diagnostic flag picks one of two kinds of enclosure: a device of type 0x00 with the
      // enclosure services bit, whose id comes from diagnostic page 0x01, or one of type 0x0D,
      // whose id comes from inquiry page 0x83.
      page[0] = j.diagnostic ? 0x00 : 0x0D;
      // The additional length leaves out the five bytes up to and including this one.
      page[4] = uint8_t(kInquirySize - 5);
      page[6] = j.diagnostic ? 0x40 : 0;  // enclosure services
      putBlankPadded(page, 8, j.vendor, 8);
      putBlankPadded(page, 16, j.product, 16);
      return answer(page);
    }
    if (cdb[0] == 0x12 && cdb[2] == 0x83 && !j.diagnostic) {
      page[1] = 0x83;
      std::copy(j.id.begin(), j.id.end(), page.begin() + 8);
      return answer(page);
    }
    if (cdb[0] == 0x1C && cdb[2] == 0x01 && j.diagnostic) {
      page[0] = 0x01;
      std::copy(j.id.begin(), j.id.end(), page.begin() + 12);
      putBlankPadded(page, 20, j.vendor, 8);
      putBlankPadded(page, 28, j.product, 16);
      return answer(page);
    }
    return illegal();
  }
  out.hostStatus = kDidNoConnect;
  return out;
}

// Returns -1 with errno when the request itself fails; a user command that was answered returns
// its SCSI status or kernel result, so a positive value is no errno.
int SimHost::kernelIoctl(unsigned long request, std::span<uint8_t> record, host::IoctlBuffers buffers) {
  if (request == host::kIoctlControllerCount) return int(model_->internalCount());
  if (request == host::kIoctlControllerInfo) {
    if (record.size() < host::kKernelInfoSize) return fail(EINVAL);
    uint8_t n = record[0];
    const Controller *found = model_->internalController(n);
    if (!found) return fail(ENODEV);
    const Controller &c = *found;
    // The last value packs the PCI address: bus 2, device 5, function 1 give 0x200 + 0x28 + 1 =
    // 0x229.
    host::KernelControllerInfo info{n, 2, c.unit->channels, c.unit->targets, c.pciBus, c.pciDevice, c.pciFunction,
                                    c.irq, uint32_t(c.pciBus) << 8 | uint32_t(c.pciDevice) << 3 | c.pciFunction};
    host::encodeKernelInfo(info, record.first<host::kKernelInfoSize>());
    return 0;
  }
  if (request != host::kIoctlUserCommand) return fail(ENOTTY);
  if (record.size() < host::kUserCommandSize) return fail(EINVAL);
  host::UserCommand uc = host::decodeUserCommand(record.first<host::kUserCommandSize>());
  // The sign is the direction: negative sends data to the controller, positive fetches it.
  // Widening to 64 bits first keeps the negation of the smallest int32_t from overflowing.
  size_t length = size_t(uc.dataLength < 0 ? -int64_t(uc.dataLength) : uc.dataLength);
  size_t senseLength = size_t(std::max<int32_t>(uc.senseLength, 0));
  // Every length is checked against the buffer it addresses.
  Controller *addressed = model_->internalController(uc.controller);
  if (!addressed || length > buffers.data.size() || length > kMaxTransfer || senseLength > buffers.sense.size())
    return fail(EINVAL);
  Controller &c = *addressed;
  CommandContext ctx(*model_, c, *c.unit, nowMs_);
  std::copy(std::begin(uc.command), std::end(uc.command), ctx.mailbox.begin());
  ctx.mailbox[host::kMbChannel] &= 7;
  ctx.allocation = uc.dataLength > 0 ? uint32_t(length) : 0;
  if (uc.dataLength < 0) ctx.dataOut = buffers.data.first(length);
  Outcome out;
  uint8_t sub = ctx.mailbox[host::kMbSubCode];
  // Other opcodes have no row here and end as unhandled, though an injection can still match their
  // sub-code byte.
  const CommandRow *row = ctx.mailbox[host::kMbOpcode] == 0x20 ? findCommand(CommandKind::NewInterface, sub) : nullptr;
  if (!injected(takeInjection(c, Injection::Match::SubOpcode, sub), out)) out = runCommand(ctx, row);
  else undoRefused(ctx, row);
  std::string where = std::string(host::kKernelDevice) + " #" + std::to_string(uc.controller);
  // A kernel result takes the place of the SCSI status, and its low byte is what gets packed.
  const uint32_t packed = out.kernelResult ? psPackStatus(uint8_t(out.kernelResult), out.sense.data())
                                           : packOutcome(out.scsiStatus, out.hasSense, out.sense, out.hostStatus);
  addJournal(where, "mailbox", std::span<const uint8_t>(ctx.mailbox).first(32), packed, out.why);
  if (!ctx.note.empty()) addJournal(where, "note", ctx.note, 0);
  // Comes after the journal entry, so transport failures are recorded too; the caller's buffers
  // stay untouched.
  if (out.hostStatus) return fail(EIO);
  // This fits: runCommand cut the data to the allocation, which is at most the length checked
  // against this buffer.
  std::copy(out.data.begin(), out.data.end(), buffers.data.begin());
  std::copy_n(out.sense.begin(), std::min(senseLength, out.sense.size()), buffers.sense.begin());
  return out.kernelResult ? out.kernelResult : out.scsiStatus;
}

} // namespace sim
