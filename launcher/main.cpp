// rukstart and kivstart: one source, built once with each profile
// (LAUNCHER_PROFILE names ruk_profile or kiv_profile).
#include "launcher/launcher.h"

int main() { return launcher::run(launcher::LAUNCHER_PROFILE()); }
