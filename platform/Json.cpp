/*
 * Writes pieces of JSON text (escaped strings and numbers) and reads a whole JSON document into a
 * Value tree. parse hands the text to a one-use Parser, whose document() reads one value by
 * recursive descent and then requires that only whitespace remains. Any failure, at any depth,
 * returns nothing for the whole document. The parser reads the text in place, using a single
 * position that only moves forward.
 */
#include "platform/Json.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace korvale::json {

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Ten significant digits, so 0.1 + 0.2 prints as 0.3 and 1234567.891234 as 1234567.891; NaN and
// the infinities, which JSON cannot hold, become 0.
std::string number(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

}  // namespace korvale::json

namespace korvale::json {
namespace {

// Reads one document from left to right; pos_ is its only state, and each step leaves it just past
// what it read or returns nothing, which fails the whole parse.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> document() {
    auto value = parseValue(0);
    skipSpace();
    // Text after the value, as in "1 2", fails the document.
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // A value inside 65 containers has depth 65 and fails, so 65 nested empty arrays parse and 66 do
  // not; this bounds the recursion.
  static constexpr int kMaxDepth = 64;

  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Advances only on an exact match; substr clamps at the end of the text, so a word that would
  // run past the end simply fails.
  bool consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The first character picks the kind of value; anything that is not a container, a string or a
  // literal is tried as a number, which also rejects stray characters.
  std::optional<Value> parseValue(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    skipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '{') return parseObject(depth);
    if (c == '[') return parseArray(depth);
    if (c == '"') {
      auto s = parseString();
      if (!s) return std::nullopt;
      return Value{std::move(*s)};
    }
    // A literal is matched by its letters alone, so in "trueX" the X is left for the caller, which
    // then fails on it.
    if (consume("true")) return Value{true};
    if (consume("false")) return Value{false};
    if (consume("null")) return Value{nullptr};
    return parseNumber();
  }

  // Entered on '{'. Keys must be strings, and a repeated key keeps its last value. A trailing
  // comma fails, because a key string must follow every comma.
  std::optional<Value> parseObject(int depth) {
    ++pos_;
    // Built in place: GCC 12 sees a moved-from variant as uninitialized.
    std::optional<Value> result(std::in_place);
    auto& object = result->data.emplace<Value::Object>();
    skipSpace();
    if (consume("}")) return result;
    while (true) {
      skipSpace();
      auto key = parseString();
      if (!key) return std::nullopt;
      skipSpace();
      if (!consume(":")) return std::nullopt;
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      object.insert_or_assign(std::move(*key), std::move(*value));
      skipSpace();
      if (consume("}")) return result;
      if (!consume(",")) return std::nullopt;
    }
  }

  // Entered on '['. The empty array is the only case without an element, so "[1,]" fails when the
  // element after the comma does not parse.
  std::optional<Value> parseArray(int depth) {
    ++pos_;
    std::optional<Value> result(std::in_place);
    auto& array = result->data.emplace<Value::Array>();
    skipSpace();
    if (consume("]")) return result;
    while (true) {
      auto value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
      skipSpace();
      if (consume("]")) return result;
      if (!consume(",")) return std::nullopt;
    }
  }

  // Encodes a code point as one to four UTF-8 bytes; for example, U+00E9 gives 0xC3 0xA9 (0xC0|3,
  // then 0x80|0x29).
  static void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Reads exactly four hex digits of either case and moves past each character it reads, even a
  // bad one; the position is then left inside the escape, but the whole parse fails anyway.
  std::optional<std::uint32_t> hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') value |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return std::nullopt;
    }
    return value;
  }

  // Entered on the opening quote. Raw control characters are refused and must come escaped, bytes
  // from 0x80 up are copied without checking, and text that ends before the closing quote fails.
  std::optional<std::string> parseString() {
    if (!consume("\"")) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto first = hex4();
          if (!first) return std::nullopt;
          std::uint32_t c32 = *first;
          if (c32 >= 0xD800 && c32 <= 0xDBFF) {
            if (!consume("\\u")) return std::nullopt;
            auto second = hex4();
            if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
            c32 = 0x10000 + ((c32 - 0xD800) << 10) + (*second - 0xDC00);
          } else if (c32 >= 0xDC00 && c32 <= 0xDFFF) {
            return std::nullopt;
          }
          appendUtf8(out, c32);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Scans the longest run shaped like a number (optional minus, digits, fraction, exponent) and
  // only then converts it; at least one digit must come before any fraction.
  std::optional<Value> parseNumber() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits) return std::nullopt;
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    }
    const std::string number(text_.substr(start, pos_ - start));
    // Without a fraction or exponent the text becomes an int64; one that overflows, such as
    // 9223372036854775808, sets ERANGE and is kept as a double instead.
    if (integral) {
      errno = 0;
      char* end = nullptr;
      const long long value = std::strtoll(number.c_str(), &end, 10);
      if (errno == 0 && end && *end == '\0') return Value{static_cast<std::int64_t>(value)};
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod must use every scanned character, so an exponent without digits, as in "1e", fails.
    if (!end || *end != '\0') return std::nullopt;
    return Value{value};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Value> parse(std::string_view text) { return Parser(text).document(); }

}  // namespace korvale::json
