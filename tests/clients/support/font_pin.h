// The client tests' fonts: each run reads one of the project's fontconfig
// files (fonts/), never the machine's, so fonts a user added cannot change
// what the window tests measure. The default set is DejaVu alone; the
// other sets map Arial, Helvetica and Times to a desktop's metric-compatible
// fonts, and the window tests run again under them.
#pragma once

#include <string>

namespace clienttest {

// FontSetArgument: the name given by "--font-set=<name>" among the
// program's arguments (removed from them), else "dejavu".
std::string FontSetArgument(int &argc, char **argv);

// PinFonts: fontconfig is told to read fonts/<set>.conf of the project
// (FONTCONFIG_FILE, with FONTCONFIG_PATH for the files it includes), before
// anything starts it.
void PinFonts(const std::string &set);

// FontPinProblem: why the fontconfig in use is not the project's set,
// or "" when it is: the set's file was loaded, and every font fontconfig
// offers lies in a folder the set names.
std::string FontPinProblem(const std::string &set);

// FontSet: the set this run reads ("dejavu" until PinFonts).
const std::string &FontSet();

} // namespace clienttest
