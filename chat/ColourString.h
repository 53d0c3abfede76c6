#pragma once

#include <ostream>
#include <string_view>

namespace korvale {

class Diagnostics;

// A colour as four components from 0 to 1.
struct Rgba {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Rgba&) const = default;
};

// Reads "#" and 3, 4, 6 or 8 hexadecimal digits (RGB, RGBA, RRGGBB,
// RRGGBBAA). Never fails: anything else gives opaque black after one
// diagnostic line on `diagnostics`.
Rgba colourFromString(std::string_view text, std::ostream& diagnostics);
// The same, reporting to the game's diagnostics.
Rgba colourFromString(std::string_view text, Diagnostics& diagnostics);

}  // namespace korvale
