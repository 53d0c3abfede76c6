#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvale::cli {

// The printf-style placeholders of a text ("%d", "%@", "%2$@"), in order;
// "%%" is a percent sign, not one.
std::vector<std::string> placeholders(std::string_view text);

// Why a translation of a string table's text would not fill in the numbers
// and texts the game fills into its source; nothing when it keeps them.
std::optional<std::string> placeholderRefusal(std::string_view source,
                                              std::string_view translation);

// `chatfic po export|import` writing to the given streams; returns the exit status.
int poCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
