/*
 * Defines every Patterns accessor through one macro. Each accessor holds a function-local static
 * Pattern, built from the macro's arguments on the first call and returned by reference on every
 * later call, so each pattern is constructed once per program. Accessors given only an expression
 * leave the remaining Pattern arguments at their defaults.
 */
#include "engine/Patterns.h"

namespace korvale {
#define KORVALE_PATTERN(name, ...)               \
  const Pattern& Patterns::name() {              \
    static const Pattern pattern(__VA_ARGS__);   \
    return pattern;                              \
  }

// blockRegex requires text after the block number, while blockNameRegex ends at that number.
KORVALE_PATTERN(blockRegex, R"(\s*::\s*block\s*\d+\s*.+)", {{}, "::"})
KORVALE_PATTERN(blockNameRegex, R"(\s*::\s*block\s*\d+\s*)", {{}, "::"})
KORVALE_PATTERN(commentRegex, R"(\/\/.*)", {{"//"}, ""})
KORVALE_PATTERN(emptyStringRegex, R"(\n[\s\n]+)", {{"\n"}, ""})
KORVALE_PATTERN(pointRegex, R"(\s*::\s*\d+\s*)", {{}, "::"})
KORVALE_PATTERN(buttonsRegex, R"(::\s*buttons.*)", {{"::"}, ""})
KORVALE_PATTERN(endRegex, R"(::\s*end.*)", {{"::"}, ""})
KORVALE_PATTERN(happyEndRegex, R"(::\s*happy_end.*)", {{"::"}, ""})
KORVALE_PATTERN(writerRegex, R"(::\s*writer.*)", {{"::"}, ""})
KORVALE_PATTERN(alignRightRegex, R"(.*right.*)", {{"right"}, ""})
KORVALE_PATTERN(buttonRegex, R"(\[[^\[\]]+\])", {{"["}, ""})
KORVALE_PATTERN(squareBrackets, R"([\[\]])", {{"[", "]"}, ""})
KORVALE_PATTERN(conditionLine, R"(\?\?.+\?\?.+)", {{"??"}, ""})
KORVALE_PATTERN(conditionPart, R"(\?\?[^\?]+\?\?)", {{"??"}, ""})
KORVALE_PATTERN(questionMarks, R"(\?\?)")
KORVALE_PATTERN(goToBlockPrefix, R"(>>\s*block\s*)", {{">>"}, ""})
KORVALE_PATTERN(goToPointPrefix, R"(>>\s*)", {{">>"}, ""})
KORVALE_PATTERN(andMark, "&&")
KORVALE_PATTERN(orMark, R"(\|\|)")
KORVALE_PATTERN(percent, "%")
KORVALE_PATTERN(plusMark, R"(\+\+)")
KORVALE_PATTERN(minusMark, "--")
KORVALE_PATTERN(equalMark, "==")
KORVALE_PATTERN(whiteSpace, R"(\s+)")
KORVALE_PATTERN(elseMark, "::")
KORVALE_PATTERN(commandPattern,
                R"(>>\s*block\s*\d+|>>\s*\d+|&&.*&&|\|\|.*\|\||\+\+\s*\S+\s*\d*|--\s*\S+\s*\d*|==\s*\S+\s*\d+|\?\?.+\?\?.+)",
                {{">>", "&&", "||", "++", "--", "==", "??"}, ""})

#undef KORVALE_PATTERN

}  // namespace korvale
