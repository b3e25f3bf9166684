/*
 * Turns controller log entries into text, either as the cells of a table row or as a block of a
 * report. Both forms work on a copy of the entry whose code is replaced by EffectiveCode(), so
 * that the sense test and the name or definition lookup agree on one code. Both get their time
 * from NvramTimeText, which chooses between a calendar date and the time since start.
 */
#include "clients/host/files/nvram_log_texts.h"

#include <cstdio>
#include <ctime>

#include "clients/common/events/event_source.h"
#include "clients/host/events/event_log_line.h"
#include "clients/host/events/sense_texts.h"
#include "clients/host/files/error_records.h"
#include "clients/host/files/event_definitions.h"
#include "protocol/event_codes.h"

namespace host {

namespace {

std::string Format(const char *form, auto... values) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, form, values...);
  // snprintf returns the length it wanted, not what it stored, so the length is capped at 255; an
  // error gives an empty string.
  return std::string(text, n < 0 ? 0 : std::min(size_t(n), sizeof text - 1));
}

bool SenseEntry(const NvramLogEntry &e) { return e.code == kNvramSenseEvent; }

} // namespace

std::string NvramEventName(uint32_t code) {
  switch (code) {
// Expands to one case per listed code, so a number listed twice does not compile.
#define KIV_EVENT_NAME(number, name)                                                                                   \
  case number: return #name;
    KIV_EVENT_CODES(KIV_EVENT_NAME)
#undef KIV_EVENT_NAME
  default: return Format("0x%02x", unsigned(code));
  }
}

std::string NvramTimeText(uint32_t t, bool line_end) {
  const time_t when = time_t(t);
  tm local{};
  // tm_year counts from 1900, so a date before 1971 is taken as seconds since start. line_end has
  // no effect on the date form.
  if (localtime_r(&when, &local) && local.tm_year > 70) return FormatAsciiTime(int64_t(t));
  // 90061 splits into 1 day, 1 hour, 1 minute and 1 second; zero days or hours are left out of the
  // text.
  const long days = long(t / 86400), hours = long(t % 86400 / 3600), minutes = long(t % 3600 / 60),
             seconds = long(t % 60);
  std::string text;
  if (days) text += Format("Days:%ld ", days);
  if (hours) text += Format("%ld Hr ", hours);
  text += Format("%ld Min ", minutes);
  text += Format("%ld Sec since system started.", seconds);
  if (line_end) text += "\n";
  return text;
}

// Each path adds two cells between the source and the time, so a row has five columns.
std::vector<std::string> NvramRow(const NvramLogEntry &raw) {
  NvramLogEntry e = raw;
  e.code = raw.EffectiveCode();
  const common::CEventDefinition def = FindEventDefinition(int32_t(e.code));
  std::vector<std::string> row{Format("%d", int(e.sequence)),
                               common::FormatEventSource(def.addressFormat, e.controller, e.detail, e.channel,
                                                         e.target, e.lun)};
  if (SenseEntry(e)) {
    // The low four bits of byte 2 are the sense key.
    if ((e.data[2] & 0x0F) == kVendorSpecificSenseKey) {
      row.push_back(kVendorSpecificSense);
    } else {
      // Joins the two code bytes for the lookup: 0x29 and 0x00 become 0x2900. Without a match the
      // cell stays empty, keeping the columns aligned.
      const int index = GetSenseTextIndex(uint16_t(e.data[12] << 8 | e.data[13]));
      row.push_back(index > 0 ? SenseText(index) : "");
    }
    row.push_back(SenseBytesText(std::span<const uint8_t>(e.data.data(), 16)));
  } else {
    row.push_back(def.description);
    row.push_back("N/A");
  }
  row.push_back(NvramTimeText(e.time, false));
  return row;
}

// The controller number printed is the caller's, not the entry's.
std::string NvramReportEntry(const NvramLogEntry &raw, uint8_t controller) {
  NvramLogEntry e = raw;
  e.code = raw.EffectiveCode();
  std::string text = Format("\n\nSeqNo=%lu ctl=%u chn=%u tgt=%u lun=%u Event=%4lX:%s\nlogged at %s\n",
                            (unsigned long)e.sequence, unsigned(controller), unsigned(e.channel), unsigned(e.target),
                            unsigned(e.lun), (unsigned long)e.code, NvramEventName(e.code).c_str(),
                            NvramTimeText(e.time, true).c_str());
  if (SenseEntry(e)) {
    text += "Sense Data:\n";
    text += Format("CC:%02X KEY:%02X ASC:%02X ASCQ:%02X\n", unsigned(e.data[0]), unsigned(e.data[2]),
                   unsigned(e.data[12]), unsigned(e.data[13]));
  }
  // Four other codes also get the data dump; of these, 897 prints no subcode.
  if (SenseEntry(e) || e.code == 896 || e.code == 897 || e.code == 912 || e.code == 928) {
    if (!SenseEntry(e)) {
      if (e.code != 897) text += Format("Event Subcode:%lx\n", (unsigned long)e.detail);
      text += "Sense Data:\n";
    }
    // Prints bytes 0 to 39, so data must hold at least 40.
    for (size_t line = 0; line < 4; ++line) {
      for (size_t i = 0; i < 10; ++i) text += Format(" %02X ", unsigned(e.data[line * 10 + i]));
      text += "\n";
    }
  }
  return text;
}

} // namespace host
