#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvale::json {

// A JSON string literal of UTF-8 text.
std::string quote(std::string_view text);
std::string number(double value);
inline std::string number(std::int64_t value) { return std::to_string(value); }
inline std::string boolean(bool value) { return value ? "true" : "false"; }

// A parsed JSON value. Numbers keep only integers that fit 64 bits exactly;
// other numbers are doubles.
struct Value {
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value, std::less<>>;
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> data;

  const Object* object() const { return std::get_if<Object>(&data); }
  const Array* array() const { return std::get_if<Array>(&data); }
  const std::string* string() const { return std::get_if<std::string>(&data); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&data); }
  const bool* boolean() const { return std::get_if<bool>(&data); }
};

// Parses one JSON document (nesting at most 64 deep); nothing when the text
// is not exactly one valid document.
std::optional<Value> parse(std::string_view text);

}  // namespace korvale::json
