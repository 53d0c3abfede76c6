#pragma once

#include "engine/Text.h"

namespace korvale {

// Every pattern of the story format, compiled once.
struct Patterns {
  static const Pattern& blockRegex();
  static const Pattern& blockNameRegex();
  static const Pattern& commentRegex();
  static const Pattern& emptyStringRegex();
  static const Pattern& pointRegex();
  static const Pattern& buttonsRegex();
  static const Pattern& endRegex();
  static const Pattern& happyEndRegex();
  static const Pattern& writerRegex();
  static const Pattern& alignRightRegex();
  static const Pattern& buttonRegex();
  static const Pattern& squareBrackets();
  static const Pattern& conditionLine();     // a button line with a condition; the if-else form
  static const Pattern& conditionPart();     // the condition part of a button line
  static const Pattern& questionMarks();     // "??"
  static const Pattern& goToBlockPrefix();
  static const Pattern& goToPointPrefix();
  static const Pattern& andMark();           // "&&"
  static const Pattern& orMark();            // "||"
  static const Pattern& percent();
  static const Pattern& plusMark();
  static const Pattern& minusMark();
  static const Pattern& equalMark();
  static const Pattern& whiteSpace();        // "\s+"
  static const Pattern& elseMark();          // "::"
  static const Pattern& commandPattern();    // the eight command forms joined by "|"
};

}  // namespace korvale
