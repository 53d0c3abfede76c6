#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// The columns a text takes in a terminal: wide East Asian characters take
// two, combining marks and format characters none. Escape sequences (colours)
// take none.
std::size_t displayWidth(std::string_view text);

// The text with every control character but the line feed made visible, so
// that a script cannot drive the terminal (set its title, write to the
// clipboard, clear the screen): C0 controls and DEL become their symbols of
// the Control Pictures block (ESC shows as U+241B), C1 controls U+FFFD, a
// tab one space.
std::string visibleControls(std::string_view text);

// The text cut into lines of at most `width` columns where the rules of line
// breaking allow (between words, after a hyphen); a word wider than a whole
// line is cut between characters. Line feeds in the text always break.
// Spaces at the ends of lines are dropped.
std::vector<std::string> wrapText(std::string_view text, std::size_t width);

// A count with its noun: "1 block", "3 blocks".
std::string counted(std::size_t n, const std::string& one, const std::string& many);

}  // namespace korvale::cli
