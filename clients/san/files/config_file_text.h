// The text of rukcl's configuration files (the ".ucf" file and its
// report): every line ends with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace san {

class ConfigText {
public:
  // Appends text and the line end.
  void Line(std::string_view text = {});
  const std::string &Text() const { return text_; }

private:
  std::string text_;
};

} // namespace san
