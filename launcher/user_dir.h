// The per-user directory (".ruk" or ".kiv" in HOME): the client's working
// directory, holding its linked and copied files, the FIFOs and the lock.
#pragma once

#include "launcher/profile.h"

#include <functional>
#include <string>

namespace launcher {

// Changes into the per-user directory, creating it with mode 0700 when it is
// missing, then makes the links of doLinkList and the copies of doCopyList
// from "<install_dir>/windows". HOME must name a directory, and the per-user
// directory must be a real directory of the user that no one else can write
// to. Returns 0, or -1 after a message on standard error.
int enter_user_dir(const LauncherProfile &p, const std::string &install_dir);

// The per-user directory step of enter_user_dir, in the working directory
// (HOME): creates name with mode 0700 when it is missing, checks that it is
// a directory of the user that no one else can write to, enters it and
// checks that the directory entered is the one checked. after_check runs
// between the check and the change (tests swap the folder there). Returns
// 0, or -1 after a message on standard error.
int enter_private_dir(const char *program, const char *home, const char *name,
                      const std::function<void()> &after_check = {});

// Copies the file name from from_dir into the working directory in blocks
// of 4096 bytes; a short write removes the partial copy. Returns 0, or -1
// after a message on standard error.
int copy_install_file(const char *program, const std::string &from_dir, const char *name);

} // namespace launcher
