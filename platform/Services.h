#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace korvale {

// Custom analytics events: a name and attributes.
class AnalyticsSink {
 public:
  using AttributeValue = std::variant<std::string, std::int64_t, double>;
  using Attributes = std::map<std::string, AttributeValue>;
  virtual ~AnalyticsSink() = default;
  virtual void logEvent(const std::string& name, const Attributes& attributes) = 0;
};

// Opens a link in the system's handler for links.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(const std::string& url) = 0;
};

// The colours popups are drawn with, as colour strings ("#546979"); empty
// until the game applies its dialog appearance at launch, and then the
// platform's own look is kept.
struct PopupAppearance {
  std::string titleColour;
  std::string defaultButtonColour;
  std::string destructiveButtonColour;
  std::string cancelButtonColour;

  friend bool operator==(const PopupAppearance&, const PopupAppearance&) = default;
};

// A popup described as data; the platform draws it. Whatever closes it (a
// button, a tap outside, a swipe), the platform then calls `completion`.
struct Popup {
  enum class Kind { message, promotion, screen };
  struct Button {
    enum class Style { cancel, normal };
    std::string title;
    Style style = Style::normal;
    std::function<void()> action;
  };

  Kind kind = Kind::message;
  std::string title;
  std::string message;
  std::string screen;  // layout resource name, for a screen popup
  std::vector<std::string> lines;  // texts of a screen popup, in layout order
  std::vector<Button> buttons;
  // A screen popup's own tappable rows (the rewind menu's three, the
  // episodes, the languages): a tap closes the popup, then runs the action.
  std::vector<Button> choices;
  // The row drawn as the current one (the language in use), if any.
  int chosen = -1;
  std::string image;  // image resource name, for a promotion or share popup
  double width = 340;  // points
  // When above 0, the width is this share of the screen's instead.
  double screenWidthShare = 0;
  bool buttonsStacked = false;
  bool closesOnTapOutside = false;
  PopupAppearance appearance;
  std::function<void()> completion;
};

// The system clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void copy(const std::string& text) = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(Popup popup) = 0;
};

}  // namespace korvale
