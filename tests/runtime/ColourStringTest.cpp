/*
 * Checks colourFromString against a table of inputs, comparing each RGBA channel within 1e-12 and
 * the exact diagnostic text it writes. Six- and eight-digit forms scale each channel by 255, e.g.
 * "#FFA700" gives green 0xA7 = 167/255. Three- and four-digit forms scale one digit by 15, e.g.
 * "#F008" gives alpha 8/15. Every rejected input yields opaque black (0, 0, 0, 1).
 */
#include <gtest/gtest.h>

#include <sstream>

#include "chat/ColourString.h"

namespace korvale {
namespace {

TEST(ColourString, ReadsEveryFormAndReportsTheRest) {
  struct Case {
    std::string text;
    Rgba colour;
    std::string diagnostic;
  };
  // Expected for any text not starting with '#', the empty string included.
  const std::string prefix = "Invalid RGB string, missing '#' as prefix";
  const std::string count =
      "Invalid RGB string, number of characters after '#' should be either 3, 4, 6 or 8";
  const std::vector<Case> cases = {
      {"#FFA700", {1, 167.0 / 255, 0, 1}, ""},
      {"#F00", {1, 0, 0, 1}, ""},
      {"#F008", {1, 0, 0, 8.0 / 15}, ""},
      {"#FF000080", {1, 0, 0, 128.0 / 255}, ""},
      {"#313234", {49.0 / 255, 50.0 / 255, 52.0 / 255, 1}, ""},
      {"FFA700", {0, 0, 0, 1}, prefix},
      {"", {0, 0, 0, 1}, prefix},
      {"#12345", {0, 0, 0, 1}, count},
      // Only "12" is read, but three characters follow the "#".
      {"#12G", {0, 1.0 / 15, 2.0 / 15, 1}, ""},
      {"#XYZ", {0, 0, 0, 1}, "Scan hex error\n"},
      {"#", {0, 0, 0, 1}, "Scan hex error\n"},
      // A number beyond 64 bits saturates instead of wrapping.
      {"#FFFFFFFFFFFFFFFFFF", {0, 0, 0, 1}, count},
  };
  for (const auto& c : cases) {
    // A fresh stream per case, so each diagnostic is compared on its own.
    std::ostringstream diagnostics;
    const Rgba colour = colourFromString(c.text, diagnostics);
    EXPECT_NEAR(colour.red, c.colour.red, 1e-12) << c.text;
    EXPECT_NEAR(colour.green, c.colour.green, 1e-12) << c.text;
    EXPECT_NEAR(colour.blue, c.colour.blue, 1e-12) << c.text;
    EXPECT_NEAR(colour.alpha, c.colour.alpha, 1e-12) << c.text;
    EXPECT_EQ(diagnostics.str(), c.diagnostic) << c.text;
  }
}

}  // namespace
}  // namespace korvale
