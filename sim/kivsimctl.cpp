// kivsimctl: the control tool of the simulated host. Sends one request over
// the host's control socket and prints the answer.
// Exit status: 0 done (also --help); 1 no simulated host answers, or its
// reply is malformed or longer than 16 MiB; 2 refused, or bad usage (the
// argument that is wrong is named before the usage).
#include "sim/control_path.h"
#include "sim/json_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

// The stream is a parameter because the text serves two cases: --help prints it to stdout with
// status 0, while bad usage prints it to stderr with status 2.
void printUsage(FILE *out) {
  std::fputs("Usage: kivsimctl [-s <socket>] <command> [arguments]\n"
             "  status\n"
             "  fail|pull|insert <controller> <channel> <target> [<lun>]\n"
             "  event <controller> <code> [<channel> <target> <lun> [<detail word>]] [--sense <hex bytes>]\n"
             "  inject <controller> sub-opcode|opcode|cdb <code> [<status>] [--count <n>] [--skip <n>]\n"
             "         [--no-sense|--transport|--unit-attention|--sense <key>[:<asc>[:<ascq>]]|--kernel-result <n>]\n"
             "  attention <sg> [<count>]\n"
             "  pair-fail|pair-restore <controller>\n"
             "  partner <controller> [<status>] [--freeze] [--after <ms>]\n"
             "  partner-release <controller>\n"
             "  path-fail|path-restore <sg>\n"
             "  plug <controller definition (JSON)>\n"
             "  reset-log <controller>\n"
             "  delete-ld <controller> <number>\n"
             "  bad-blocks <controller> <number> [<block>...]\n"
             "  device-errors <controller> <channel> <target> <parity> [<soft> [<hard> [<misc>]]]\n"
             "  create-ld <controller> <number> <raid> <channel>:<target>...\n"
             "  step <ms>\n"
             "  scale <factor>\n"
             "  journal [<entries>]\n"
             "The socket is -s, else $KIV_SIM_CONTROL, else $XDG_RUNTIME_DIR/kivsim.sock,\n"
             "else ${TMPDIR:-/tmp}/kivsim-<uid>/kivsim.sock.\n",
             out);
}

// Bad usage: what is wrong (when known), then the usage; status 2.
int usage(const std::string &problem = "") {
  // An empty problem means no command was given at all, so the usage stands alone without an error
  // line.
  if (!problem.empty()) std::fprintf(stderr, "kivsimctl: %s\n", problem.c_str());
  printUsage(stderr);
  return 2;
}

// What a number argument stands for, by its request key, for messages.
const char *numberMeaning(const std::string &key) {
  // The table is searched by request key, not by the word typed on the command line. "inject c0
  // sub-opcode x" looks up "sub_opcode" and ends as "inject: 'x' is not a sub-opcode". A new
  // numeric request key needs a row here to get its own wording.
  static const std::pair<const char *, const char *> meanings[] = {
      {"channel", "a channel number"},       {"target", "a target ID"},
      {"lun", "a LUN"},                      {"code", "an event code"},
      {"detail_word", "a detail word"},      {"sub_opcode", "a sub-opcode"},
      {"opcode", "an opcode"},               {"cdb", "a CDB operation code"},
      {"status", "a status"},                {"count", "a count"},
      {"skip", "a count"},                   {"result", "a kernel result"},
      {"after_ms", "a number of milliseconds"}, {"ms", "a number of milliseconds"},
      {"number", "a logical-drive number"},  {"raid", "a RAID level"},
      {"last", "a number of entries"},
  };
  for (const auto &[name, meaning] : meanings)
    if (key == name) return meaning;
  // A key without a row still gives a readable message.
  return "a number";
}

// The longest reply line taken from a host (a status of the largest
// scenario is far below it).
constexpr size_t kMaxReplyBytes = sim::kMaxJsonFileBytes;

// An argument that is refused with a message of its own.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the whole text as one integer. Base 0 lets the prefix choose the notation: "31" and "0x1F"
// both give 31, and "010" gives 8. Negative numbers pass, so a caller that needs a range has to
// check it itself.
bool number(const std::string &text, long long &value) {
  char *end = nullptr;
  // strtoll reports overflow only through errno and leaves it alone on success, so a value left by
  // an earlier call would make a good number look bad.
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 0);
  // The end pointer must have reached the terminator, which refuses "12x". The empty text needs
  // its own test, because there the end pointer is at the terminator too.
  return errno == 0 && end && *end == 0 && !text.empty();
}

// "<key>[:<asc>[:<ascq>]]" into the request's sense fields; false when
// malformed.
bool senseTriple(const std::string &text, json &req) {
  // The order of these names is the order of the parts in the text, so the n-th part goes to the
  // n-th key.
  static const char *const keys[] = {"sense_key", "asc", "ascq"};
  size_t at = 0;
  for (const char *key : keys) {
    size_t colon = text.find(':', at);
    long long v;
    // Takes the part up to the next colon, or the rest when there is none. "6:0x29" gives
    // sense_key 6 and asc 41, and ascq stays out of the request. An empty part, as in "6:", is
    // refused by number().
    if (!number(text.substr(at, colon == std::string::npos ? std::string::npos : colon - at), v)) return false;
    req[key] = v;
    if (colon == std::string::npos) return true;
    at = colon + 1;
  }
  return false;  // more than three parts
}

// Builds the request; false on bad usage (a missing or extra argument).
// Throws BadArgument naming an argument that is present but wrong.
bool buildRequest(const std::vector<std::string> &a, json &req) {
  // Returning false without a message of its own leaves the wording to main, which prints just the
  // usage when there is no command.
  if (a.empty()) return false;
  const std::string &cmd = a[0];
  // Builds the exception and leaves the throw to the caller, so each place that stops is visible
  // as a throw.
  auto wrong = [&](const std::string &text, const std::string &meaning) {
    return BadArgument(cmd + ": '" + text + "' is not " + meaning);
  };
  // The number at a[i] into req[key]; false when it is missing.
  auto numberAt = [&](const std::vector<std::string> &args, size_t i, const char *key) {
    // The two failures stay apart: a missing argument returns false and becomes "wrong number of
    // arguments", while one that is present but no number throws and is named in the message. The
    // value goes into req as parsed, with no range check here.
    long long v;
    if (i >= args.size()) return false;
    if (!number(args[i], v)) throw wrong(args[i], numberMeaning(key));
    req[key] = v;
    return true;
  };
  // Shorthand for the arguments as typed; the event command uses numberAt directly because it
  // works on a shortened copy.
  auto num = [&](size_t i, const char *key) { return numberAt(a, i, key); };
  // The comma operator assigns the request first and then returns true. The one-line commands
  // below use the same form, and where num() follows the comma it adds its key to the object just
  // assigned.
  if (cmd == "status" && a.size() == 1) return req = {{"cmd", "status"}}, true;
  // Four words mean no LUN was typed, and then the request carries no "lun" key at all instead of
  // a zero. The request is assigned before num() runs, since the assignment replaces everything in
  // req.
  if ((cmd == "fail" || cmd == "pull" || cmd == "insert") && (a.size() == 4 || a.size() == 5)) {
    req = {{"cmd", cmd}, {"controller", a[1]}};
    return num(2, "channel") && num(3, "target") && (a.size() == 4 || num(4, "lun"));
  }
  if (cmd == "event") {
    // The request-sense bytes an event carries (codes 28 and 702) come last.
    std::vector<std::string> e = a;
    // The option is cut off the end before the words are counted, so the counts below hold with or
    // without it: "event c0 28 --sense 7000" shrinks from five words to three. It is recognised
    // only as the last word but one. The bytes travel as text and are not checked here.
    std::string sense;
    if (e.size() >= 2 && e[e.size() - 2] == "--sense") {
      sense = e.back();
      e.resize(e.size() - 2);
    }
    // Three words are the bare event, six add the whole address and seven also the detail word. A
    // partial address, such as a channel without target and LUN, is refused.
    if (e.size() != 3 && e.size() != 6 && e.size() != 7) return false;
    req = {{"cmd", "event"}, {"controller", e[1]}};
    if (!sense.empty()) req["sense"] = sense;
    auto enumber = [&](size_t i, const char *key) { return numberAt(e, i, key); };
    return enumber(2, "code") &&
           (e.size() == 3 || (enumber(3, "channel") && enumber(4, "target") && enumber(5, "lun"))) &&
           (e.size() != 7 || enumber(6, "detail_word"));
  }
  if (cmd == "inject" && a.size() >= 4) {
    req = {{"cmd", "inject"}, {"controller", a[1]}};
    // Only the sub-opcode is spelled differently in the request. The resulting kind is also the
    // key under which the code is stored, so "inject c0 opcode 0x12" yields "opcode": 18.
    std::string kind = a[2] == "sub-opcode" ? "sub_opcode" : a[2];
    if (kind != "sub_opcode" && kind != "opcode" && kind != "cdb")
      throw wrong(a[2], "sub-opcode, opcode or cdb");
    if (!num(3, kind.c_str())) return false;
    // Options and the status may come in any order after the code. An option with a value advances
    // i itself, so the loop does not read that value again as a status. When two mode options are
    // given, the later one overwrites "mode".
    for (size_t i = 4; i < a.size(); ++i) {
      if (a[i] == "--count") {
        if (!num(++i, "count")) return false;
      } else if (a[i] == "--skip") {
        if (!num(++i, "skip")) return false;
      } else if (a[i] == "--no-sense") {
        req["mode"] = "no_sense";
      } else if (a[i] == "--transport") {
        req["mode"] = "transport";
      } else if (a[i] == "--unit-attention") {
        req["mode"] = "unit_attention";
      } else if (a[i] == "--sense") {
        req["mode"] = "sense";
        if (++i >= a.size()) return false;
        // A malformed triple may already have put some fields into req; the throw keeps that
        // half-filled request from being used.
        if (!senseTriple(a[i], req)) throw wrong(a[i], "a sense key[:ASC[:ASCQ]]");
      } else if (a[i] == "--kernel-result") {
        req["mode"] = "kernel_result";
        // Tests for a leading "--" come after the known options, and a single dash is let through,
        // so a negative number still reaches num().
        if (!num(++i, "result")) return false;
      } else if (a[i].rfind("--", 0) == 0) {
        throw BadArgument(cmd + ": unknown option '" + a[i] + "'");
      } else {
        num(i, "status");
      }
    }
    return true;
  }
  if (cmd == "attention" && (a.size() == 2 || a.size() == 3)) {
    // The command is typed "attention" but goes out as "unit_attention". Its first argument names
    // an sg path, not a controller.
    req = {{"cmd", "unit_attention"}, {"sg", a[1]}};
    return a.size() == 2 || num(2, "count");
  }
  if ((cmd == "pair-fail" || cmd == "pair-restore" || cmd == "reset-log") && a.size() == 2) {
    std::string name = cmd == "pair-fail" ? "pair_fail" : cmd == "pair-restore" ? "pair_restore" : "reset_log";
    return req = {{"cmd", name}, {"controller", a[1]}}, true;
  }
  if (cmd == "partner" && a.size() >= 3) {
    req = {{"cmd", "partner"}, {"controller", a[1]}};
    size_t i = 2;
    // The status may be left out. When a[2] is one of the options, the && stops before num(i++),
    // so i stays 2 and the loop starts at that option. With "partner c0 8 --after 500" the status
    // is taken, i becomes 3 and after_ms becomes 500.
    if (a[2] != "--freeze" && a[2] != "--after" && !num(i++, "status")) return false;
    for (; i < a.size(); ++i) {
      if (a[i] == "--freeze") req["freeze"] = true;
      else if (a[i] != "--after") throw BadArgument(cmd + ": unknown option '" + a[i] + "'");
      else if (!num(++i, "after_ms")) return false;
    }
    return true;
  }
  if (cmd == "partner-release" && a.size() == 2)
    return req = {{"cmd", "partner"}, {"controller", a[1]}, {"release", true}}, true;
  if ((cmd == "path-fail" || cmd == "path-restore") && a.size() == 2)
    return req = {{"cmd", cmd == "path-fail" ? "path_fail" : "path_restore"}, {"sg", a[1]}}, true;
  if (cmd == "plug" && a.size() == 2) {
    // parseJson's messages begin with "nested deeper than" or "not valid JSON", so they complete
    // the sentence started below. Rethrowing as BadArgument gives the user the usage and status 2.
    try {
      return req = {{"cmd", "plug"}, {"controller", sim::parseJson(a[1])}}, true;
    } catch (const sim::ScenarioError &e) {
      throw BadArgument(std::string("the controller definition is ") + e.what());
    }
  }
  if (cmd == "delete-ld" && a.size() == 3) return req = {{"cmd", "delete_ld"}, {"controller", a[1]}}, num(2, "number");
  if (cmd == "bad-blocks" && a.size() >= 3) {
    // The list starts as an empty array, so giving no block numbers sends "blocks": [] and not a
    // missing field. Each number must fit 32 bits, the width in which the model stores bad blocks.
    req = {{"cmd", "bad_blocks"}, {"controller", a[1]}, {"blocks", json::array()}};
    if (!num(2, "number")) return false;
    for (size_t i = 3; i < a.size(); ++i) {
      long long block;
      if (!number(a[i], block) || block < 0 || block > 0xFFFFFFFFLL) throw wrong(a[i], "a block number");
      req["blocks"].push_back(block);
    }
    return true;
  }
  if (cmd == "device-errors" && a.size() >= 5 && a.size() <= 8) {
    // Counts are sent by position: parity, soft, hard, miscellaneous. Five to eight words give one
    // to four of them, and those not typed are left out of the array. The limit of 255 is that of
    // the model's one-byte counters.
    req = {{"cmd", "device_errors"}, {"controller", a[1]}, {"errors", json::array()}};
    if (!num(2, "channel") || !num(3, "target")) return false;
    for (size_t i = 4; i < a.size(); ++i) {
      long long count;
      if (!number(a[i], count) || count < 0 || count > 255) throw wrong(a[i], "an error count (0-255)");
      req["errors"].push_back(count);
    }
    return true;
  }
  if (cmd == "create-ld" && a.size() >= 5) {
    req = {{"cmd", "create_ld"}, {"controller", a[1]}, {"members", json::array()}};
    if (!num(2, "number") || !num(3, "raid")) return false;
    for (size_t i = 4; i < a.size(); ++i) {
      // Splits at the first colon, so "0:3" becomes the pair [0,3], while "0:3:1" fails because
      // "3:1" is no number. Pairs are appended in the order typed.
      size_t colon = a[i].find(':');
      long long channel, target;
      if (colon == std::string::npos || !number(a[i].substr(0, colon), channel) ||
          !number(a[i].substr(colon + 1), target))
        throw wrong(a[i], "a member <channel>:<target>");
      req["members"].push_back({channel, target});
    }
    return true;
  }
  if (cmd == "step" && a.size() == 2) return req = {{"cmd", "step"}}, num(1, "ms");
  if (cmd == "scale" && a.size() == 2) {
    char *end = nullptr;
    // The factor may have a fraction, so it is read with strtod and must use up the whole text, as
    // number() demands for integers.
    double v = std::strtod(a[1].c_str(), &end);
    if (a[1].empty() || !end || *end) throw wrong(a[1], "a factor");
    return req = {{"cmd", "scale"}, {"value", v}}, true;
  }
  if (cmd == "journal" && a.size() <= 2) {
    req = {{"cmd", "journal"}};
    // Without an argument "last" is left out, which leaves the number of entries to the host.
    return a.size() == 1 || num(1, "last");
  }
  static const char *const known[] = {"status", "fail", "pull", "insert", "event", "inject", "attention",
                                      "pair-fail", "pair-restore", "partner", "partner-release", "path-fail",
                                      "path-restore", "plug", "reset-log", "delete-ld", "bad-blocks", "create-ld", "step",
                                      "scale", "journal"};
  for (const char *name : known)
    if (cmd == name) throw BadArgument(cmd + ": wrong number of arguments");
  throw BadArgument("unknown command '" + cmd + "'");
}

// Prints a [channel, target, lun] array as "0:3:0". A shorter array or an element that is no
// number makes the json library throw, which replyText reports as a malformed reply.
std::string address(const json &a) {
  return std::to_string(a.at(0).get<int>()) + ":" + std::to_string(a.at(1).get<int>()) + ":" +
         std::to_string(a.at(2).get<int>());
}

// The format attribute lets the compiler check the arguments against the format string. It counts
// parameters from 1: the format is the second and its values start at the third.
__attribute__((format(printf, 2, 3))) void appendf(std::string &out, const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

// The reply as text. Throws json::exception when the reply lacks a field or
// holds one of another type.
std::string statusText(const json &r) {
  std::string out;
  appendf(out, "time %.3f s, scale %g\n", r.at("time_ms").get<double>() / 1000, r.at("scale").get<double>());
  for (auto &c : r.at("controllers")) {
    std::string paths;
    // The first path brings the heading and later ones a comma: "sg1" and "sg2" give " paths
    // sg1,sg2", and a controller without paths prints nothing here.
    for (auto &p : c.at("paths")) paths += (paths.empty() ? " paths " : ",") + p.get<std::string>();
    appendf(out, "controller %s: %s, type %d, unit %s, slot %d%s%s, %u events\n", c.at("id").get<std::string>().c_str(),
            c.at("interface").get<std::string>().c_str(), c.at("type").get<int>(), c.at("unit").get<std::string>().c_str(),
            c.at("slot").get<int>(), paths.c_str(), c.at("failed").get<bool>() ? ", FAILED" : "",
            c.at("next_event").get<unsigned>());
  }
  for (auto &u : r.at("units")) {
    appendf(out, "unit %s\n", u.at("id").get<std::string>().c_str());
    for (auto &d : u.at("devices"))
      appendf(out, "  device %s type %d %s%s, %u blocks\n", address(d.at("address")).c_str(), d.at("type").get<int>(),
              d.at("state").get<std::string>().c_str(), d.at("present").get<bool>() ? "" : " (pulled)",
              d.at("blocks").get<unsigned>());
    for (auto &d : u.at("logical_drives")) {
      std::string members;
      for (auto &m : d.at("members")) members += " " + address(m);
      // Where on each member the drive lies: its first block and its blocks there.
      appendf(out, "  logical drive %d: RAID %d, %s, members%s, member_start %u, member_blocks %u",
              d.at("number").get<int>(), d.at("raid").get<int>(), d.at("state").get<std::string>().c_str(),
              members.c_str(), d.at("member_start").get<unsigned>(), d.at("member_blocks").get<unsigned>());
      // The progress is read only while an operation is named, so an idle drive's line ends after
      // its block counts.
      if (d.at("operation") != "none")
        appendf(out, ", %s %d%%", d.at("operation").get<std::string>().c_str(), d.at("progress").get<int>());
      out += "\n";
    }
    std::string spares;
    for (auto &s : u.at("hot_spares")) spares += " " + address(s);
    if (!spares.empty()) appendf(out, "  hot spares%s\n", spares.c_str());
    // These images are optional in a reply, hence the contains() tests; the fields read with at()
    // elsewhere are required.
    if (u.contains("flashed_image"))
      appendf(out, "  flashed image: %u bytes, FNV-1a %08x\n", u.at("flashed_image").at("bytes").get<unsigned>(),
              u.at("flashed_image").at("fnv1a").get<unsigned>());
    if (u.contains("enclosure_images"))
      for (auto &e : u.at("enclosure_images"))
        appendf(out, "  enclosure %u image: %u bytes, FNV-1a %08x\n", e.at("enclosure").get<unsigned>(),
                e.at("bytes").get<unsigned>(), e.at("fnv1a").get<unsigned>());
  }
  for (auto &d : r.at("sg_disks")) appendf(out, "plain disk %s\n", d.get<std::string>().c_str());
  for (auto &j : r.at("jbod_enclosures")) appendf(out, "JBOD enclosure %s\n", j.get<std::string>().c_str());
  return out;
}

// One line per entry with the time in seconds. Like statusText it throws on a missing or mistyped
// field and relies on replyText to catch that.
std::string journalText(const json &r) {
  std::string out;
  for (auto &e : r.at("entries")) {
    appendf(out, "%10.3f %-16s %-7s %s -> %s", e.at("ms").get<double>() / 1000, e.at("where").get<std::string>().c_str(),
            e.at("kind").get<std::string>().c_str(), e.at("bytes").get<std::string>().c_str(),
            e.at("status").get<std::string>().c_str());
    // A refusal names its reason.
    if (e.contains("why")) appendf(out, " (%s)", e.at("why").get<std::string>().c_str());
    out += "\n";
  }
  return out;
}

// What the tool prints for a reply; the exit status in status. Every
// field is checked for its type, so a reply of the wrong shape is reported,
// never fatal.
std::string replyText(const std::string &cmd, const std::string &reply, const std::string &socketPath, int &status) {
  // Nothing arrived before the connection ended, or the first line was blank. This gets a message
  // of its own, since parsing an empty text would call it malformed.
  if (reply.empty()) {
    status = 1;
    return "kivsimctl: no answer from " + socketPath + "\n";
  }
  try {
    json r = sim::parseJson(reply);
    if (!r.is_object()) throw sim::ScenarioError("not an object");
    if (!r.at("ok").get<bool>()) {
      // A refusal is a well-formed answer, so it gets status 2 and not the 1 of a broken reply.
      // The host's own error text is printed when it sent one.
      status = 2;
      return "kivsimctl: " + (r.contains("error") ? r.at("error").get<std::string>() : std::string("refused")) + "\n";
    }
    status = 0;
    if (cmd == "status") return statusText(r);
    if (cmd == "journal") return journalText(r);
    // The flag has done its work, so only what else the host sent is shown: {"ok":true,"number":3}
    // prints as ok {"number":3}, and a bare {"ok":true} as ok.
    r.erase("ok");
    return r.empty() ? "ok\n" : "ok " + r.dump() + "\n";
  } catch (const std::exception &e) {
    // Status may already be 0 when statusText or journalText throws halfway, so it has to be set
    // again here. The partly built text is dropped.
    status = 1;
    return "kivsimctl: malformed reply from " + socketPath + ": " + e.what() + "\n";
  }
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    printUsage(stdout);
    return 0;
  }
  std::string socketPath;
  bool socketGiven = true;
  // Accepted only as the first argument; everything after the socket path belongs to the command.
  if (!args.empty() && args[0] == "-s") {
    if (args.size() < 2) return usage("-s: the socket path is missing");
    socketPath = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else if (const char *env = std::getenv("KIV_SIM_CONTROL"); env && *env) {
    socketPath = env;
  } else {
    // The default path is looked up only after the request was built, so a mistyped command is
    // reported as bad usage even when no host is running.
    socketGiven = false;
  }
  json request;
  try {
    if (!buildRequest(args, request)) return usage(args.empty() ? "" : args[0] + ": wrong number of arguments");
  } catch (const BadArgument &e) {
    return usage(e.what());
  }
  if (!socketGiven) {
    try {
      socketPath = sim::defaultControlPath(false);
    } catch (const sim::ScenarioError &e) {
      std::fprintf(stderr, "kivsimctl: no simulated host: %s\n", e.what());
      return 1;
    }
  }

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // The path must be shorter than sun_path, which leaves room for the terminating zero. That zero
  // comes from the initialisation of addr, as the memcpy below copies only the characters.
  if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path || fd < 0) {
    std::fprintf(stderr, "kivsimctl: no simulated host (no control socket)\n");
    return 1;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "kivsimctl: no simulated host at %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  // dump() without indentation escapes line breaks inside strings, so the request is exactly one
  // line and the newline marks its end.
  std::string line = request.dump() + "\n", reply;
  // MSG_NOSIGNAL turns a connection closed by the host into an error return; otherwise SIGPIPE
  // would end the tool without a message.
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
    std::fprintf(stderr, "kivsimctl: %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  char chunk[65536];
  ssize_t n;
  // A reply is one line of at most kMaxReplyBytes: a longer one is cut
  // there, and then fails to parse as malformed. Only the new bytes are
  // searched for the line's end.
  bool whole = false;
  // Each recv asks for no more than the room left, so reply never exceeds the limit. An end of
  // stream or an error also ends the loop, and replyText then judges whatever has arrived.
  while (!whole && reply.size() < kMaxReplyBytes &&
         (n = ::recv(fd, chunk, std::min(sizeof chunk, kMaxReplyBytes - reply.size()), 0)) > 0) {
    whole = std::memchr(chunk, '\n', size_t(n)) != nullptr;
    reply.append(chunk, size_t(n));
  }
  ::close(fd);
  // Up to the first line end: the reply.
  reply = reply.substr(0, reply.find('\n'));
  int status = 1;
  // Passes the command name from the request, not the typed word; replyText uses it to choose
  // between the status table, the journal and the plain "ok" line.
  const std::string text = replyText(request["cmd"].get<std::string>(), reply, socketPath, status);
  // Refusals and failures go to stderr, so a script that captures stdout sees only successful
  // answers.
  std::fputs(text.c_str(), status == 0 ? stdout : stderr);
  return status;
}
