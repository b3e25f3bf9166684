// File names as the file dialogs of the platform give them.
#pragma once

#include <string>

namespace plat {

// name with "." and extension appended when its last path component has
// no "." (what a save dialog's default extension does).
inline std::string WithDefaultExtension(const std::string &name, const char *extension) {
  const size_t slash = name.rfind('/');
  const size_t last = slash == std::string::npos ? 0 : slash + 1;
  if (name.find('.', last) != std::string::npos) return name;
  return name + "." + extension;
}

} // namespace plat
