// The agent's settings: the command line ("-p" IPC port, "-t" refresh
// interval) and the settings file named by KIVAGENT_CONFIG (master agent
// address, SMUX password, definitions file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace agent {

constexpr uint16_t kDefaultIpcPort = 43162;
constexpr uint32_t kDefaultRefreshSeconds = 60;
constexpr const char *kDefaultConfigPath = "/etc/kivagent.conf";
constexpr const char *kConfigEnvironment = "KIVAGENT_CONFIG";
// Longest SMUX password: keeps the SimpleOpen well within the agent's
// 1500-octet PDU buffer (RFC 1227 sets no limit of its own).
constexpr size_t kMaxPasswordLength = 255;

struct AgentSettings {
  std::string program_name = "kivagent";
  uint16_t ipc_port = kDefaultIpcPort;
  uint32_t refresh_seconds = kDefaultRefreshSeconds;

  std::string master_host = "127.0.0.1";
  uint16_t master_port = 199;   // SMUX (RFC 1227)
  std::string password = "tarnu";
  std::string definitions = "/usr/share/snmp/kivagent.efs";
};

// Prints the usage text on out.
void print_usage(std::FILE *out, const std::string &program_name);

// Reads "-p port" and "-t seconds". A value that does not parse keeps the
// default; any other option, or one without its value, prints the usage
// text on out and parsing goes on. Returns "" or, for a number outside its
// range (a port outside 1-65535, a negative interval), what is wrong with
// it: the agent then does not start.
std::string parse_command_line(int argc, char **argv, AgentSettings &settings, std::FILE *out);

// Reads the key=value settings file. Blank lines and lines starting with
// '#' are skipped; keys are master (host:port), password and definitions.
// Returns false with error naming the file (and line) for a path that is not
// a regular file, an unreadable file, a line without '=', an unknown key, an
// empty password or one above kMaxPasswordLength, or a bad master.
// The error never quotes a value, so the password cannot leak through it.
bool load_settings_file(const std::string &path, AgentSettings &settings, std::string &error);

// Loads the file named (the value of KIVAGENT_CONFIG), or default_path when
// named is null or empty; only the default file may be missing (the
// defaults then hold).
bool load_settings(const char *named, const std::string &default_path, AgentSettings &settings,
                   std::string &error);

// Splits "host:port" (port 1-65535, host not empty). False otherwise.
bool parse_master(const std::string &text, std::string &host, uint16_t &port);

} // namespace agent
