// The classic single-letter option parser, with its own state: vxl::optind,
// vxl::optarg, vxl::optopt and vxl::opterr never touch the C library's.
//
//   while ((c = vxl::vxl_getopt(argc, argv, "i:l:L:p:")) != -1) ...
//
// An option string that begins with ':' selects quiet mode. Returns the
// option character; -1 at the first non-option, at "-" alone, after "--"
// (skipped) or at the end; '?' for an unknown option (or ':'); for an
// option whose argument is missing ':' in quiet mode, else '?'. Messages
// ("<argv[0]>: illegal option -- c", "<argv[0]>: option requires an
// argument -- c") go to descriptor 2, only when opterr is set and not in
// quiet mode.
#pragma once

namespace vxl {

extern int optind;   // next argument to look at (starts at 1)
extern char *optarg; // the argument of the last option, or nullptr
extern int optopt;   // the last option character looked at
extern int opterr;   // messages on (off unless the program sets it)

int vxl_getopt(int argc, char *const argv[], const char *optstring);

// Starts parsing again from argument 1 (also inside a cluster of flags).
void vxl_getopt_reset();

} // namespace vxl
