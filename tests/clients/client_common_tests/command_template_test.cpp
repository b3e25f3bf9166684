// Values put into command templates, run through /bin/sh as the alert
// senders run them: in every quote context a template can give them, a
// value with any shell metacharacter runs nothing and reaches the program
// as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "clients/common/events/command_template.h"
#include "tests/support/temp_dir.h"

namespace {

struct Context {
  const char *command_template; // %v is the value
  const char *before;           // what the program prints around it
  const char *after;
};

// The template's quote contexts: none, single, double, inside "$(...)"
// and backquotes with and without double quotes around them, after an
// arithmetic expansion, after a single quote inside double quotes, in
// parameter expansions quoted and not, and after assignments.
const Context kContexts[] = {
    {"printf '%s\\n' %v", "", ""},
    {"printf '%s\\n' '%v'", "", ""},
    {"printf '%s\\n' \"%v\"", "", ""},
    {"printf '%s\\n' \"[%v]\"", "[", "]"},
    {"printf '%s\\n' $(printf '%s\\n' %v)", "", ""},
    {"printf '%s\\n' \"$(printf '%s\\n' %v)\"", "", ""},
    {"printf '%s\\n' \"$(printf '%s\\n' '%v')\"", "", ""},
    {"printf '%s\\n' \"$(printf '%s\\n' \"%v\")\"", "", ""},
    {"printf '%s\\n' `printf '%s\\n' %v`", "", ""},
    {"printf '%s\\n' \"`printf '%s\\n' %v`\"", "", ""},
    {"printf '%s\\n' $((1+1))%v", "2", ""},
    {"printf '%s\\n' \"it's %v\"", "it's ", ""},
    // Parameter expansions: their words in double quotes keep double-quote
    // syntax whatever quotes they hold; unquoted ones start afresh.
    {"printf '%s\\n' \"${X:-\"%v\"}\"", "", ""},
    {"printf '%s\\n' \"${X:-'%v'}\"", "'", "'"},
    {"printf '%s\\n' \"${X:-[%v]}\"", "[", "]"},
    {"printf '%s\\n' \"${X:-${Y:-%v}}\"", "", ""},
    {"printf '%s\\n' \"${X:-$(printf '%s\\n' %v)}\"", "", ""},
    {"printf '%s\\n' ${X:-%v}", "", ""},
    {"printf '%s\\n' ${X:-\"%v\"}", "", ""},
    {"printf '%s\\n' ${X:-'%v'}", "", ""},
    // An assignment takes the value as one word, also before a command.
    {"X=%v; printf '%s\\n' \"$X\"", "", ""},
    {"X=pre%v; printf '%s\\n' \"$X\"", "pre", ""},
    {"X=$(printf '%s' a)%v; printf '%s\\n' \"$X\"", "a", ""},
    {"X=%v /bin/sh -c 'printf \"%s\\n\" \"$X\"'", "", ""},
    {"printf '%s\\n' \"$(X=%v; printf '%s' \"$X\")\"", "", ""},
};

// Each metacharacter, placed so that it would create the marker file if
// the shell took it as shell text.
std::vector<std::string> Values(const std::string &marker) {
  return {"a;touch " + marker,       "a|touch " + marker,         "a&touch " + marker,
          "$(touch " + marker + ")", "`touch " + marker + "`",    "a'$(touch " + marker + ")'",
          "a\"$(touch " + marker + ")\"", "a\\\"$(touch " + marker + ")", "a\ntouch " + marker,
          "a)$(touch " + marker + ")", "a}$(touch " + marker + ")", "a>" + marker};
}

// Blank runs as one blank, none at the ends.
std::string Words(const std::string &text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string RunShell(const std::string &folder, const std::string &line) {
  const std::string script = folder + "/line.sh";
  EXPECT_TRUE(kivtest::write_file(script, line));
  FILE *shell = ::popen(("cd '" + folder + "' && /bin/sh ./line.sh 2>&1").c_str(), "r");
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, shell)) out.append(buffer, n);
  ::pclose(shell);
  return out;
}

} // namespace

TEST(CommandTemplate, NoValueRunsAsShellTextInAnyQuoteContext) {
  kivtest::TempDir folder;
  const std::string marker = folder.path() + "/M";
  int cases = 0;
  for (const Context &context : kContexts) {
    for (const std::string &value : Values(marker)) {
      const std::string line = common::ExpandCommandTemplate(
          context.command_template,
          [&](char c) -> common::TemplateSequence {
            if (c == 'v') return {common::TemplateSequence::Value, value};
            return {common::TemplateSequence::Literal, std::string("%") + c};
          },
          true);
      SCOPED_TRACE(line);
      const std::string out = RunShell(folder.path(), line);
      struct stat st {};
      EXPECT_NE(::stat(marker.c_str(), &st), 0) << "the value ran";
      ::unlink(marker.c_str());
      EXPECT_EQ(Words(out), Words(context.before + value + context.after));
      ++cases;
    }
  }
  EXPECT_EQ(cases, int(std::size(kContexts) * Values(marker).size()));
}
