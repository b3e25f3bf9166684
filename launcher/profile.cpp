/*
 * Holds the two constant profiles and hands each out by reference, so callers share one object
 * that lives as long as the program. The build can replace either install folder by defining its
 * macro.
 */
#include "launcher/profile.h"

#ifndef KIV_RUK_INSTALL_DIR
#define KIV_RUK_INSTALL_DIR "/opt/ruk"
#endif
#ifndef KIV_KIV_INSTALL_DIR
#define KIV_KIV_INSTALL_DIR "/opt/kiv"
#endif

namespace launcher {

namespace {

// "user.ini" is read by the About boxes from the working directory.
constexpr const char *kLinkList[] = {"user.ini"};

// The initialisers must keep the order of the members in LauncherProfile. With doCopyList empty,
// enter_user_dir copies nothing and only links user.ini.
const LauncherProfile kRuk = {
    .program = "rukstart",
    .user_dir = ".ruk",
    .fifo_w2l = ".ruk_w2l",
    .fifo_l2w = ".ruk_l2w",
    .doLinkList = kLinkList,
    .doCopyList = {},
    .client = "rukcl",
    .title = "Ruk Client",
    .install_dir = KIV_RUK_INSTALL_DIR,
    .install_env = "RUKSTART_INSTALL",
    .client_env = "RUKSTART_CLIENT",
    .question_env = "RUKSTART_QUESTION",
    .KivHelpIndex = rukcl_help_topics(),
};

const LauncherProfile kKiv = {
    .program = "kivstart",
    .user_dir = ".kiv",
    .fifo_w2l = ".kiv_w2l",
    .fifo_l2w = ".kiv_l2w",
    .doLinkList = kLinkList,
    .doCopyList = {},
    .client = "kiv2cl",
    .title = "Kiv Client",
    .install_dir = KIV_KIV_INSTALL_DIR,
    .install_env = "KIVSTART_INSTALL",
    .client_env = "KIVSTART_CLIENT",
    .question_env = "KIVSTART_QUESTION",
    .KivHelpIndex = kiv2cl_help_topics(),
};

} // namespace

const LauncherProfile &ruk_profile() { return kRuk; }
const LauncherProfile &kiv_profile() { return kKiv; }

} // namespace launcher
