#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvale::json {

// A JSON string literal of UTF-8 text.
std::string quote(std::string_view text);
std::string number(double value);
inline std::string number(std::int64_t value) { return std::to_string(value); }
inline std::string boolean(bool value) { return value ? "true" : "false"; }

}  // namespace korvale::json
