// The demo's event listener: listens on 127.0.0.1:<port> as a client does,
// and for each connection takes one packet, prints it (fields and bytes),
// echoes it with bit 7 of the command byte set and closes the connection.
// Runs until it is stopped.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/kivs_event_info.h"
#include "vxllib/vxl_names.h"

int main(int argc, char *argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: kivevent-listener <port>\n");
    return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(atoi(argv[1])));
  if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, SOMAXCONN) != 0) {
    perror("kivevent-listener");
    return 1;
  }
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    uint8_t buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    proto::KivsEventInfo p;
    if (n > 0 && proto::decode_fields(std::span<const uint8_t>(buf, size_t(n)), p)) {
      time_t t = p.time;
      char when[32];
      strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", gmtime(&t));
      printf("packet of %zd bytes: command %u, seq %u, code 0x%X (%s), ctl %u chn %u tgt %u lun %u, type %u, "
             "detail word 0x%08X, time %s\n ",
             n, p.hdr.cmd, p.seq_no, p.event_code, vxl::vxl_eventname(p.event_code), p.hdr.ctl, p.hdr.chn, p.hdr.tgt,
             p.hdr.lun, p.detail[1], p.spec, when);
      for (ssize_t i = 0; i < n; ++i) printf(" %02x", buf[i]);
      printf("\n");
      fflush(stdout);
      buf[4] |= 0x80;
      send(fd, buf, size_t(n), MSG_NOSIGNAL);
    }
    close(fd);
  }
}
