// Temporary: the few vxllib routines kivserv calls, until the library is in
// the tree. Same names and shapes as the library's.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vxl {
void dbg_pr(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
FILE *dbg_open(const char *path);
void dbg_setstream(FILE *stream);
extern int optind;
extern char *optarg;
int vxl_getopt(int argc, char *const argv[], const char *optstring);
int vxl_atoik(const char *text, int32_t *result);
} // namespace vxl
