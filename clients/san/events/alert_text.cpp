/*
 * Expands launch command templates and formats small texts for the alerts. The real command line
 * and its preview share one expansion path, differing in the field texts supplied and in whether
 * quoting is on.
 */
#include "clients/san/events/alert_text.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "clients/common/events/command_template.h"

namespace san {
namespace {

// A letter's position here is its index in EventFieldTexts, so both orders must change together:
// 'd' is at 4 and yields fields[4].
constexpr std::string_view kFieldLetters = "isStdDql";

// The sequences of an alert entry: %i %s %S %t %d %D %q %l a field, %f all
// of them; '%' with anything else (or nothing) gives nothing.
common::TemplateSequence FieldOf(char c, const EventFieldTexts &fields, const std::string &full) {
  if (c == 'f') return {common::TemplateSequence::Value, full};
  const size_t i = c ? kFieldLetters.find(c) : std::string_view::npos;
  if (i == std::string_view::npos) return {};
  return {common::TemplateSequence::Value, fields[i]};
}

std::string Expand(std::string_view t, const EventFieldTexts &fields, const std::string &full, bool quoting) {
  return common::ExpandCommandTemplate(t, [&](char c) { return FieldOf(c, fields, full); }, quoting);
}

} // namespace

// The text for %f is joined before quoting, with one space between fields; an empty field still
// adds its space.
std::string SubstituteEventFields(std::string_view command_template, const EventFieldTexts &fields) {
  std::string full;
  for (size_t i = 0; i < fields.size(); ++i) full += (i ? " " : "") + fields[i];
  return Expand(command_template, fields, full, true);
}

std::string PreviewCommandLine(std::string_view command_template) {
  EventFieldTexts placeholders;
  for (size_t i = 0; i < placeholders.size(); ++i) placeholders[i] = std::string(1, kFieldLetters[i]) + "_string";
  return Expand(command_template, placeholders, "f_string", false);
}

std::string FormatTimeStamp(int64_t seconds) {
  const time_t t = time_t(seconds);
  tm local{};
  localtime_r(&t, &local);
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as "2024/03".
  std::snprintf(text, sizeof text, "%04d/%02d/%02d  %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// An empty name passes. The cast is needed because isalnum is undefined for negative char values.
bool IsPlainServerName(std::string_view name) {
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

} // namespace san
