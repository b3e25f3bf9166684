// The texts of rukcl's alerts: the command line of a launch entry with the
// event's fields put in, its preview and the time stamps of the log.
//
// A command line runs through the shell, and its fields come from the
// event (the server's name from a host name look-up), so a field never
// runs as shell text: where the template has it outside quotes, each of
// its words goes in single-quoted, which gives the program the words that
// plain insertion gives it; inside the template's own quotes it is escaped
// for them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace san {

// The eight fields in the order of %f: %i user event id, %s priority, %S
// server, %t source time, %d device address, %D description, %q sequence
// number, %l local time.
using EventFieldTexts = std::array<std::string, 8>;

// SubstituteEventFields: the template with each %i %s %S %t %d %D %q %l %f
// replaced by its field, quoted for the shell as above; '%' and any other
// character (or the end) give nothing.
std::string SubstituteEventFields(std::string_view command_template, const EventFieldTexts &fields);

// PreviewCommandLine: the template with each field sequence replaced by
// "i_string" ... "f_string", by the same rules and without quoting.
std::string PreviewCommandLine(std::string_view command_template);

// A time (seconds since 1970) in local time as "yyyy/mm/dd  hh:mm:ss".
std::string FormatTimeStamp(int64_t seconds);

// True when name is only letters, digits, '-' and '.' (the server names a
// command line takes as they are).
bool IsPlainServerName(std::string_view name);

} // namespace san
