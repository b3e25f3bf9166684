// "user.ini": the registered user's name and company that both About boxes
// show. The launcher links it into the working directory.
#pragma once

#include <string>

namespace common {

struct UserIniLines {
  std::string name;    // the first line
  std::string company; // the second line
};

// The first two lines of the file's first 119 bytes, split at LF with CR
// dropped; both empty when the file cannot be opened.
UserIniLines ReadUserIni(const std::string &path = "user.ini");

} // namespace common
