// A controller's health status and events, and the translation of an
// event record into message, severity, cause, action and location texts.
#include "kel/event_table.h"
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Event record fields (64 bytes, little-endian).
constexpr size_t kEventCode = 8, kEventLocation = 12, kEventParameter = 20;

// Copies text into a field of the result, cut to fit, with a terminator.
void putText(std::span<uint8_t, KEL_TRANSLATION_SIZE> result, size_t offset, size_t size, const char *text) {
  // One byte is held back for the terminator, so size must be at least 1, or size - 1 would wrap.
  // In a field of 64 bytes a text of 70 characters keeps its first 63, with the terminator at
  // offset + 63.
  size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(&result[offset], text, n);
  result[offset + n] = 0;
}

// The location line of a category from the location word w.
void putLocation(char *out, size_t size, uint32_t category, int controller, uint32_t w, uint32_t parameter) {
  // Keeps the index below inside the format table: a category of 15 or more gets the text of
  // category 0.
  if (category >= KEL_EVENT_CATEGORIES) category = 0;
  const char *format = kelEventFormats()[category];
  // Each number is the low four bits of one byte of w; the high four are dropped. For w =
  // 0x03020104, b0 is 4, b8 is 1, b16 is 2 and b24 is 3.
  int b0 = int(w & 0x0F), b8 = int((w >> 8) & 0x0F), b16 = int((w >> 16) & 0x0F), b24 = int((w >> 24) & 0x0F);
  switch (category) {
  case 1: case 8: case 10: std::snprintf(out, size, format, controller, b8, b16); break;
  case 2: std::snprintf(out, size, format, controller, b24); break;
  case 3: std::snprintf(out, size, format, controller); break;
  case 4: case 5: std::snprintf(out, size, format, controller, b8, b16, b24); break;
  // The sensor number sits where categories 4 and 5 keep theirs.
  case 6: std::snprintf(out, size, format, controller, b8, 255, b24); break;
  case 7: case 9: std::snprintf(out, size, format, controller, b8); break;
  case 11: std::snprintf(out, size, format, controller, parameter); break;
  case 12: case 13: std::snprintf(out, size, format, b0, b8, b16, b24); break;
  case 14: std::snprintf(out, size, format, b0, b8, b16, b24, b0, b8, b16, b24); break;
  // Printed through "%s" so that a percent sign in the text would not be read as a conversion.
  default: std::snprintf(out, size, "%s", format); break;  // 0: no numbers
  }
}

} // namespace

uint32_t kelGetHealthStatus(uint32_t controller, std::span<uint8_t, KEL_HEALTH_STATUS_SIZE> data) {
  if (!kelCheckController(controller, "kelGetHealthStatus")) return KEL_ERR_INVALID_CONTROLLER;
  KelCommandBlock block{};
  uint32_t packed = SendCommand(block, data.data(), uint32_t(data.size()), controller, KEL_DIR_FROM_CONTROLLER,
                                kelop::GETHEALTHSTATUS);
  if (packed == 0) return KEL_OK;
  KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetHealthStatus Error: ");
  return kelLogStatus(packed);
}

uint32_t kelGetEvent(uint32_t controller, uint32_t sequence, std::span<uint8_t, KEL_EVENT_SIZE> data) {
  KelCommandBlock block{};
  // The sequence number travels as two separate halves: 0x00012345 puts 0x2345 at byte 22 and
  // 0x0001 at byte 16.
  proto::put_u16le(&block[22], uint16_t(sequence));
  proto::put_u16le(&block[16], uint16_t(sequence >> 16));
  return kelRunCommand(controller, "kelGetEvent", "kelGetEvent Error: ", block, KEL_DIR_FROM_CONTROLLER, data.data(),
                       uint32_t(data.size()), kelop::GETEVENT,
                       {{KEL_CTL_BUSY, "Controller is busy\n"},
                        {KEL_CTL_INVALID_PARAMETER, "Invalid parameter in CDB\n"},
                        {KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"}});
}

uint32_t kelTranslateEvent(uint32_t controller, std::span<const uint8_t, KEL_EVENT_SIZE> event,
                           std::span<uint8_t, KEL_TRANSLATION_SIZE> result) {
  // Cleared before the first check, so every text field reads as an empty string on the early
  // returns too.
  std::fill(result.begin(), result.end(), 0);
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelTranslateEvent: Error: Invalid controller number\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  uint32_t code = proto::get_u32le(&event[kEventCode]);
  auto table = kelEventDefinitions();
  auto row = std::find_if(table.begin(), table.end(), [code](const EventDefinition &d) { return d.code == code; });
  // An unknown code is not an error: the caller gets KEL_OK with all texts empty.
  if (row == table.end()) return KEL_OK;
  // Each field's size is the distance to the next offset, so the offsets must rise in the order
  // message, severity, cause, action, location.
  putText(result, KEL_TEXT_MESSAGE, KEL_TEXT_SEVERITY - KEL_TEXT_MESSAGE, row->message);
  putText(result, KEL_TEXT_SEVERITY, KEL_TEXT_CAUSE - KEL_TEXT_SEVERITY, row->severity);
  putText(result, KEL_TEXT_CAUSE, KEL_TEXT_ACTION - KEL_TEXT_CAUSE, row->cause);
  putText(result, KEL_TEXT_ACTION, KEL_TEXT_LOCATION - KEL_TEXT_ACTION, row->action);
  // As large as the location field itself, so snprintf makes any cut and putText then copies the
  // whole line.
  char location[KEL_TRANSLATION_SIZE - KEL_TEXT_LOCATION];
  putLocation(location, sizeof location, row->category, int(controller), proto::get_u32le(&event[kEventLocation]),
              proto::get_u32le(&event[kEventParameter]));
  putText(result, KEL_TEXT_LOCATION, sizeof location, location);
  return KEL_OK;
}
