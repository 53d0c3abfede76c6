/*
 * Reads a colour written as '#' and hexadecimal digits into an Rgba. scanHex reads the digits as
 * one unsigned number, and colourFromString cuts it into four-bit or eight-bit channels, chosen by
 * how many characters follow the '#'. Each failure writes a message to a stream and returns the
 * default opaque black. The Diagnostics overload gathers that message in a string stream and
 * passes it on as one report.
 */
#include "chat/ColourString.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/Diagnostics.h"

namespace korvale {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned 64-bit hexadecimal number at the start of the text: leading
// white space and a 0x prefix are skipped; too large a number saturates.
std::optional<std::uint64_t> scanHex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  const bool prefixed = text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X";
  // The '0x' prefix is skipped only when a hex digit follows it, so "0x" alone reads as the number
  // 0 and stops at the 'x'.
  if (prefixed && i + 2 < text.size() && hexDigit(text[i + 2]) >= 0) i += 2;
  std::uint64_t value = 0;
  bool any = false;
  bool saturated = false;
  for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
    any = true;
    // Once the value is too large for another four-bit shift, the result is marked saturated; the
    // loop still reads to the end of the digits.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) saturated = true;
    value = (value << 4) | static_cast<std::uint64_t>(hexDigit(text[i]));
  }
  if (!any) return std::nullopt;
  return saturated ? std::numeric_limits<std::uint64_t>::max() : value;
}

}  // namespace

Rgba colourFromString(std::string_view text, std::ostream& diagnostics) {
  Rgba colour;
  if (text.empty() || text[0] != '#') {
    diagnostics << "Invalid RGB string, missing '#' as prefix";
    return colour;
  }
  const std::string_view rest = text.substr(1);
  const auto value = scanHex(rest);
  if (!value) {
    diagnostics << "Scan hex error\n";
    return colour;
  }
  const std::uint64_t v = *value;
  // nibble scales 0-15 to 0-1 and byte scales 0-255 to 0-1: '#f80' reads as 0xF80, giving red 1,
  // green 8/15 (about 0.53) and blue 0, with alpha 1.
  const auto nibble = [v](int shift) { return static_cast<double>((v >> shift) & 0xF) / 15.0; };
  const auto byte = [v](int shift) { return static_cast<double>((v >> shift) & 0xFF) / 255.0; };
  // The lowest digit always holds the last channel, so with four or eight characters the alpha
  // comes from the low bits.
  switch (rest.size()) {
    case 3: colour = {nibble(8), nibble(4), nibble(0), 1}; break;
    case 4: colour = {nibble(12), nibble(8), nibble(4), nibble(0)}; break;
    case 6: colour = {byte(16), byte(8), byte(0), 1}; break;
    case 8: colour = {byte(24), byte(16), byte(8), byte(0)}; break;
    default:
      diagnostics << "Invalid RGB string, number of characters after '#' should be either 3, 4, 6 or 8";
  }
  return colour;
}

Rgba colourFromString(std::string_view text, Diagnostics& diagnostics) {
  std::ostringstream line;
  const Rgba colour = colourFromString(text, line);
  // Only a non-empty message is reported, so a colour that parses produces no report.
  if (!line.str().empty()) diagnostics.report(line.str());
  return colour;
}

}  // namespace korvale
