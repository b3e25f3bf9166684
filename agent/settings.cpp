/*
 * Fills an AgentSettings from the command line and from a key=value file. The two sources write
 * different fields, so neither overrides the other and their order does not matter. A file is
 * applied as a whole or not at all, whereas command-line values are stored as they are met, so
 * those ahead of an out-of-range number remain set.
 */
#include "agent/settings.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_support.h"

namespace agent {

void print_usage(std::FILE *out, const std::string &program_name) {
  std::fprintf(out, "Vexil SNMP Agent\n");
  std::fprintf(out, "Usage:\n");
  std::fprintf(out, "\t%s [-p <Kiv Ipc Port>] [-t <update time interval>]\n\n", program_name.c_str());
  std::fprintf(out, "\tIf -p is not specified, the default port %d will be used\n", kDefaultIpcPort);
  std::fprintf(out, "\n");
  std::fprintf(out, "\t-t is to specify the time interval in second for %s to update the\n", program_name.c_str());
  std::fprintf(out, "\tRAID controller information. \n");
  // The 60 is literal text, unlike the port above, so a change to kDefaultRefreshSeconds must be
  // repeated here.
  std::fprintf(out, "\tIf -t is not specified, the default value 60 (second) will be used\n");
  std::fflush(out);
}

std::string parse_command_line(int argc, char **argv, AgentSettings &settings, std::FILE *out) {
  if (argc > 0 && argv[0]) settings.program_name = argv[0];
  // vxl_getopt takes no state argument, so its position is reset here to start each parse at the
  // first option.
  vxl::vxl_getopt_reset();
  int c;
  while ((c = vxl::vxl_getopt(argc, argv, "p:t:")) != -1) {
    int32_t value;
    // The number is read only for letters that carry a value. When this is false, value may be
    // unset, so both cases test it before the range.
    const bool parsed = (c == 'p' || c == 't') && vxl::vxl_atoik(vxl::optarg, &value) == 0;
    switch (c) {
    case 'p':
      if (!parsed) break;
      if (value < 1 || value > 65535) return std::string("-p: '") + vxl::optarg + "' is not a port number (1 to 65535)";
      settings.ipc_port = uint16_t(value);
      break;
    case 't':
      if (!parsed) break;
      if (value < 0) return std::string("-t: '") + vxl::optarg + "' is not a number of seconds (0 to 2147483647)";
      settings.refresh_seconds = uint32_t(value);
      break;
    default:
      print_usage(out, settings.program_name);
      break;
    }
  }
  return {};
}

bool parse_master(const std::string &text, std::string &host, uint16_t &port) {
  // Splits at the last colon; an earlier one stays in the host part and fails the character check,
  // so "a:b:199" is rejected.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  long value = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    // Checking after each digit bounds value at 65535 before the next multiplication, so a long
    // digit string cannot overflow it.
    if (value > 65535) return false;
  }
  if (value < 1) return false;
  // A host name or a dotted IPv4 address; it is resolved (IPv4 only) at
  // every connection.
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    if (!ok) return false;
  }
  host = text.substr(0, colon);
  port = uint16_t(value);
  return true;
}

namespace {

// Removing '\r' lets files with CRLF line ends parse like those with plain newlines.
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

} // namespace

bool load_settings_file(const std::string &path, AgentSettings &settings, std::string &error) {
  // A directory would read as empty (the defaults, and the default password,
  // would hold) and a FIFO would hold the start: look before opening.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = path + ": is not a regular file";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  // Lines are applied to a copy, so an error on any line leaves the caller's settings untouched. A
  // repeated key takes its last value.
  AgentSettings loaded = settings;
  std::string line;
  unsigned number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number) + ": ";
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    // Only the first '=' separates, so "password=a=b" gives "a=b". A '#' after the start of the
    // line is likewise part of the value.
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
      error = where + "expected key=value";
      return false;
    }
    std::string key = trim(text.substr(0, eq));
    std::string value = trim(text.substr(eq + 1));
    if (key == "master") {
      if (!parse_master(value, loaded.master_host, loaded.master_port)) {
        error = where + "master must be an IPv4 host:port with a port from 1 to 65535";
        return false;
      }
    } else if (key == "password") {
      if (value.empty()) {
        error = where + "password is empty";
        return false;
      }
      if (value.size() > kMaxPasswordLength) {
        error = where + "password is longer than " + std::to_string(kMaxPasswordLength) + " characters";
        return false;
      }
      loaded.password = value;
    } else if (key == "definitions") {
      if (value.empty()) {
        error = where + "definitions is empty";
        return false;
      }
      loaded.definitions = value;
    } else {
      error = where + "unknown setting";
      return false;
    }
  }
  settings = loaded;
  return true;
}

bool load_settings(const char *named, const std::string &default_path, AgentSettings &settings,
                   std::string &error) {
  std::string path = named && *named ? named : default_path;
  struct stat st;
  // Only ENOENT on the default path counts as success. Other stat failures, and a missing named
  // file, go on to the loader, which reports them.
  if (!(named && *named) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  return load_settings_file(path, settings, error);
}

} // namespace agent
