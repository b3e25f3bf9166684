// What the SAN client's demo programs share: their arguments (<port>
// <user>, the password from KIVSERV_PASSWORD) and the client context aimed
// at kivserv on 127.0.0.1:<port> with printed boxes.
#pragma once

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

#include "clients/platform/sockets.h"
#include "clients/san/link/client_context.h"
#include "demo/printed_boxes.h"

namespace demo {

// The password, or nullptr after the usage text (or a socket library that
// did not load).
inline const char *SanDemoSetUp(int argc, char **argv, const char *program, PrintedBoxes &boxes) {
  const char *password = std::getenv("KIVSERV_PASSWORD");
  if (argc != 3 || !password) {
    std::fprintf(stderr, "usage: KIVSERV_PASSWORD=... %s <port> <user>\n", program);
    return nullptr;
  }
  if (plat::LoadSocketLibrary() != 0) return nullptr;
  san::ClientContext &context = san::TheClientContext();
  context.interaction = &boxes;
  context.data_port = uint16_t(std::atoi(argv[1]));
  context.current_server_address = htonl(INADDR_LOOPBACK);
  return password;
}

} // namespace demo
