/*
 * Does the work behind the controller options: it finds the SCSI channels with a disk and their
 * speed and width, words speeds and host ports, and saves edited options. Discovery notes for each
 * channel the target whose record was read; saving goes back to the target held in a setting and
 * changes only speed and width in its record. Replies and outgoing records share the connection's
 * buffer, so the order of commands matters throughout.
 */
#include "clients/san/link/ctrl_opt_channels.h"

#include <algorithm>
#include <cstdio>

#include "clients/san/link/controller_param_block.h"
#include "clients/san/link/ctrl_opt_fields.h"
#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {
namespace {

// Controller information bytes (the 1024 bytes behind the frame).
constexpr size_t kInfoThisController = 0;
constexpr size_t kInfoHostPorts = 8;
constexpr size_t kInfoChannelCount = 176;
constexpr size_t kInfoTargetCounts = 180;
constexpr size_t kInfoDualWord = 532;
// Device record bytes: channel, target, first inquiry byte.
constexpr size_t kDevChannel = 1, kDevTarget = 2, kDevInquiry = 128;
// Parameter record: u16 speed at 2, width at 4.
constexpr size_t kParmSpeed = 2, kParmWidth = 4;

void Box(CServerConnection &c, const std::string &text, const char *caption) {
  // With no interaction attached the message is dropped and the caller carries on.
  if (!c.Context().interaction) return;
  plat::BoxRequest box;
  box.text = text;
  box.caption = caption;
  // The icon follows from the caption's text, so a caption other than exactly "Error" shows as
  // information.
  box.icon = std::string(caption) == "Error" ? plat::BoxIcon::Error : plat::BoxIcon::Information;
  c.Context().interaction->ShowBox(box);
}

void CodeBox(CServerConnection &c, const char *format, uint32_t code) {
  char text[96];
  // Only the low 16 bits are shown, so a code of -2 reads as 0xfffe.
  std::snprintf(text, sizeof text, format, unsigned(code & 0xFFFF));
  Box(c, text, "Error");
}

constexpr char kRejected[] = "Error: Controller Options changes rejected, code 0x%04x";

// Bit 15 is masked off first, because new-interface statuses carry it on top of the plain code.
bool NoMoreDevices(const CServerConnection &c) { return (c.m_FirmwareStatus & 0x7FFF) == kNoMoreDevicesStatus; }

// Reads (channel, target)'s record into the setting; false on failure.
bool ReadChannelParameters(CServerConnection &c, uint8_t controller, int channel, uint8_t target, ChannelSetting &s) {
  // Failures are reported by the return value alone, and the setting is written only after a good
  // read.
  c.m_QuietFirmwareError = 1;
  c.m_QuietAll = 1;
  if (c.GetPhysDevParameter(controller, uint8_t(channel), target, 0) != 0) return false;
  const uint8_t *r = &c.m_Buffer[proto::kNcmdData];
  s.width = r[kParmWidth];
  s.speed = proto::get_u16le(r + kParmSpeed);
  s.target = target;
  return true;
}

} // namespace

// Asks on each channel for the first valid device at or after target a and moves a forward until a
// disk, another channel or the end of the devices turns up. Nonzero is returned only when the
// controller information cannot be read; later failures end the search with what was found so far.
int DiscoverChannels(CServerConnection &c, ChannelDiscovery &out) {
  out = ChannelDiscovery{};
  const int info = c.GetCurrentControllerInfo();
  if (info != 0) return info;
  // A copy is needed because each device query below overwrites the connection's buffer, while the
  // target counts are read throughout the loop.
  std::array<uint8_t, 1024> information;
  std::copy_n(c.m_Buffer.begin() + proto::kNcmdData, information.size(), information.begin());
  const uint8_t controller = c.Context().current_controller.load();
  // Six boxes and six settings: a larger channel count is cut to them.
  out.shown = std::min<int>(information[kInfoChannelCount], kMaxScsiChannels);
  // All shown channels are enabled before the search starts, so those not reached when it ends
  // early stay enabled.
  for (int i = 0; i < out.shown; ++i) out.enabled[size_t(i)] = true;
  for (int i = 0; i < out.shown; ++i) {
    const int target_count = information[kInfoTargetCounts + size_t(i)];
    bool &enabled = out.enabled[size_t(i)];
    int a = 0;
    for (;;) {
      c.m_QuietFirmwareError = 1;
      c.m_QuietAll = 1;
      const int r = c.GetPhysDevInfoValid(controller, uint8_t(i), uint8_t(a), 0);
      if (r != 0) {
        c.ReportFirmwareError(r, false);
        if (!NoMoreDevices(c)) return 0; // ends the discovery with what was found
        enabled = false;                 // nothing at or after (i, a)
        out.absent++;
        break;
      }
      const uint8_t *rec = &c.m_Buffer[proto::kNcmdData];
      // The answer lies on another channel, so this one has no device at or after a.
      if (rec[kDevChannel] != i) {
        enabled = false;
        out.absent++;
        break;
      }
      const int t = rec[kDevTarget];
      if (t < a) { // an answer behind the target asked for: the search would not end
        enabled = false;
        break;
      }
      if (rec[kDevInquiry] != 0) { // not a direct-access device: look behind it
        // As t is at least a here, a grows with every step and the loop must end. A non-disk at
        // target 3 moves the search to 4; with a target count of 4 the channel is switched off
        // instead.
        a = t + 1;
        if (a >= target_count) {
          enabled = false;
          break;
        }
        continue;
      }
      // Any advanced a is below target_count by now, so this can hold only for a count of 0 with a
      // disk answering at a nonzero target.
      if (t != a && a == target_count) {
        enabled = false;
        break;
      }
      // The result is not checked: if the record cannot be read, the channel stays enabled with
      // its default setting.
      ReadChannelParameters(c, controller, i, uint8_t(t), out.settings[size_t(i)]);
      break;
    }
  }
  return 0;
}

std::string TransferText(const ChannelSetting &s) {
  if (s.speed == 0) return "ASYNC";
  char text[32];
  // A width of 16 doubles the figure: speed 80 reads "160 MB/Sec" at width 16 and "80 MB/Sec" at
  // width 8.
  std::snprintf(text, sizeof text, "%d %s", int(s.speed) * (s.width == 16 ? 2 : 1), "MB/Sec");
  return text;
}

std::vector<HostPort> FirstOpeningPorts(uint8_t this_controller) {
  // Only the lowest bit names the controller, so the value is 0 or 1 whatever the byte holds.
  const int me = this_controller & 1;
  return {{me, 0, "Controller " + std::to_string(me) + " Port 0"}};
}

// A nonzero dual value lists the ports of both controllers, otherwise only this controller's own
// appear. For 2 ports that makes four entries or two.
std::vector<HostPort> ChooseHostPorts(uint8_t ports, uint32_t dual, uint8_t this_controller,
                                      const std::vector<HostPort> &previous) {
  const int me = this_controller & 1;
  auto port = [](int controller, int p) {
    return HostPort{controller, p, "Controller " + std::to_string(controller) + " Port " + std::to_string(p)};
  };
  if (ports == 1 && dual == 0) return {port(me, 0)};
  if (ports == 1) return {port(0, 0), port(1, 0)};
  if (ports == 2 && dual == 0) return {port(me, 0), port(me, 1)};
  if (ports == 2) return {port(0, 0), port(0, 1), port(1, 0), port(1, 1)};
  // A port count other than 1 or 2 keeps the list the caller already had.
  return previous;
}

const char *LinkSpeedName(int code) {
  static constexpr const char *kNames[] = {"AutoNego", "1 Gb/sec", "2 Gb/sec", "4 Gb/sec", "10 Gb/sec"};
  // Codes outside 0 to 4 give an empty text, never a null pointer.
  return code >= 0 && code < 5 ? kNames[code] : "";
}

// Writes the parameter block first and goes on only if that succeeds, then the channel settings,
// then the reset if one is needed. The block's failure or the reset's code is returned.
int ApplyControllerOptions(CServerConnection &c, ControllerParamBlock &edited, const ControllerParamBlock &reference,
                           int type_code, const ChannelSettings &channels) {
  const bool reset = ResetNeeded(edited.block, reference.block);
  plat::ScopedWaitCursor wait(c.Context().interaction);
  // Quiet: a refusal, the controller's or the server's own (a user
  // without administrator rights), is told once, by the sheet's box.
  c.m_QuietFirmwareError = 1;
  c.m_QuietAll = 1;
  const int written = edited.Write();
  const int kind = c.ReportFirmwareError(written, false);
  if (kind == 1) {
    CodeBox(c, kRejected, uint32_t(c.m_FirmwareStatus));
    return written;
  }
  if (kind == -1) {
    // A broken reply gets the connection's own words.
    if (c.m_CommError == 1) Box(c, texts::kCommunicationError, "Error");
    else if (c.m_CommError == 2) Box(c, texts::kCommandMismatch, "Error");
    else CodeBox(c, kRejected, uint32_t(c.m_LastServerError));
    return written;
  }
  // Other failures return without a box here, and no channel setting is sent.
  if (written != 0) return written;
  const uint8_t controller = c.Context().current_controller.load();
  if (PagesForType(type_code).scsi) {
    for (int i = 0; i < kMaxScsiChannels; ++i) {
      const ChannelSetting &s = channels[size_t(i)];
      if (!s.Held()) continue;
      // The record is read into the buffer, two fields are patched in place and the same buffer
      // goes back, so its other bytes return as read. Another command in between would overwrite
      // it.
      const int got = c.GetPhysDevParameter(controller, uint8_t(i), s.target, 0);
      const int read_kind = c.ReportFirmwareError(got, false);
      if (read_kind == 1) {
        CodeBox(c, "Error: SCSI Speed Settings read rejected, code 0x%04x", uint32_t(c.m_FirmwareStatus));
        // One channel's refusal is told and passed over; the remaining channels are still written
        // and the return value does not change.
        continue;
      }
      if (got != 0) continue;
      uint8_t *r = &c.m_Buffer[proto::kNcmdData];
      proto::put_u16le(r + kParmSpeed, s.speed);
      r[kParmWidth] = s.width;
      const int set = c.SetPhysDevParameter(controller, uint8_t(i), s.target, 0);
      if (c.ReportFirmwareError(set, false) == 1)
        CodeBox(c, "Error: SCSI Speed Settings changes rejected, code 0x%04x", uint32_t(c.m_FirmwareStatus));
    }
  }
  int result = 0;
  // Comes after the channel writes, so that they are sent before the controller restarts. A
  // nonzero code keeps the completion notice from appearing.
  if (reset) result = c.ResetControllerTold(controller);
  if (result == 0) Box(c, "Controller Options save complete", "Notice");
  return result;
}

} // namespace san
