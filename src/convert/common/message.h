// Filling the "{}" places of a message template with values, in order, so that message
// texts read in the code exactly as the user sees them.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::convert {

// The answer when a conversion ran out of memory or time, or its child did not come back
// with an answer of its own.
inline constexpr char kTooComplexMessage[] = "This file is too large or too complex to convert.";
// The answer when the child ended without one and no limit of ours ended it: a crash.
inline constexpr char kStoppedMessage[] = "The conversion stopped unexpectedly.";

inline std::string message_text(std::string_view value) { return std::string(value); }
inline std::string message_text(const char* value) { return std::string(value); }
inline std::string message_text(const std::string& value) { return value; }
template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>)
std::string message_text(T value) {
  return std::to_string(value);
}

// Each "{}" takes the next value; places past the last value stay as they are.
std::string fill_template(std::string_view tmpl, std::initializer_list<std::string> values);

template <class... Values>
std::string message(std::string_view tmpl, const Values&... values) {
  return fill_template(tmpl, {message_text(values)...});
}

}  // namespace qv::convert
