#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvale {

class SettingsStore;
class Story;

// The player's reading and seeing settings, kept in the settings store: how
// long the reading pauses last, how large the text is, whether the window
// moves things about. The story's own rules never change with them.
class Accessibility {
 public:
  // In the menu's order; `perTap` holds every pause until a key press or a tap.
  enum class ReadingSpeed { slower, normal, faster, perTap };
  static constexpr int kTextSizeMin = 75;
  static constexpr int kTextSizeMax = 200;
  static constexpr int kTextSizeStep = 25;

  // Applies the kept reading speed to the story at once.
  Accessibility(SettingsStore& store, Story& story);

  ReadingSpeed readingSpeed() const;
  void setReadingSpeed(ReadingSpeed speed);
  // The next speed in the menu's order, round to the first.
  void nextReadingSpeed();
  // The key of the speed's name in the localization table.
  static std::string_view readingSpeedKey(ReadingSpeed speed);
  // The share of a pause's natural length; none: held until skipped.
  static std::optional<double> pauseScale(ReadingSpeed speed);

  // The text size in percent, kTextSizeMin to kTextSizeMax in steps.
  int textSize() const;
  // Sets the size, brought into range and onto a step; the size set.
  int setTextSize(int percent);
  // One step larger (+1) or smaller (-1), stopping at the ends.
  int stepTextSize(int steps);
  // One step larger, from the largest back to the smallest: the menu row.
  void nextTextSize();

  bool reduceMotion() const;
  void setReduceMotion(bool on);

 private:
  SettingsStore& store_;
  Story& story_;
};

}  // namespace korvale
