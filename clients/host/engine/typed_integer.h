// An integer typed into a dialog's edit box, checked as the dialogs'
// data exchange checks it, with the framework's own boxes.
#pragma once

#include <string>

namespace host {

inline constexpr const char *kNotAnInteger = "Please enter an integer.";

// TypedIntegerRefusal: "" when text is an integer from minimum to maximum
// (blanks around it and a leading '+' allowed; then in value), else the
// box: kNotAnInteger, or "Please enter an integer between %d and %d.".
std::string TypedIntegerRefusal(const std::string &text, int minimum, int maximum, int &value);

} // namespace host
