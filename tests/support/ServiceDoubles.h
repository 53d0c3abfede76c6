#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CrashReporting.h"
#include "platform/Services.h"

namespace korvale::testing {

// Keeps the popups a game presents; a test answers them as the player would.
class PopupRecorder final : public Presenter {
 public:
  void present(Popup popup) override { shown.push_back(std::move(popup)); }
  // Closes the newest popup with a button: its action, then its completion.
  void tap(std::size_t button) {
    Popup popup = std::move(shown.back());
    shown.pop_back();
    if (button < popup.buttons.size() && popup.buttons[button].action)
      popup.buttons[button].action();
    if (popup.completion) popup.completion();
  }
  // Closes the newest popup by one of its own rows (a screen popup's choice).
  void choose(std::size_t choice) {
    Popup popup = std::move(shown.back());
    shown.pop_back();
    if (choice < popup.choices.size() && popup.choices[choice].action)
      popup.choices[choice].action();
    if (popup.completion) popup.completion();
  }
  // Closes the newest popup without a button (a swipe, Escape).
  void dismiss() {
    Popup popup = std::move(shown.back());
    shown.pop_back();
    if (popup.completion) popup.completion();
  }
  std::vector<std::string> buttonTitles(std::size_t popup) const {
    std::vector<std::string> titles;
    for (const auto& button : shown.at(popup).buttons) titles.push_back(button.title);
    return titles;
  }
  std::vector<Popup> shown;
};

// Keeps every analytics event with its attributes.
class EventRecorder final : public AnalyticsSink {
 public:
  struct Event {
    std::string name;
    Attributes attributes;
  };
  void logEvent(const std::string& name, const Attributes& attributes) override {
    events.push_back({name, attributes});
    if (log) log->push_back("event " + name);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(event.name);
    return out;
  }
  std::vector<Event> events;
  // When set, events are also written here, in order with other doubles.
  std::vector<std::string>* log = nullptr;
};

class UrlRecorder final : public UrlOpener {
 public:
  void open(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

// A crash reporter with a report from the last run, handed over once.
class CrashReportingDouble final : public CrashReporting {
 public:
  void start() override {
    ++starts;
    if (log) log->push_back("crash reporter started");
  }
  std::optional<CrashReport> takePendingReport() override {
    if (log) log->push_back("crash report taken");
    return std::exchange(pending, std::nullopt);
  }
  std::optional<CrashReport> pending;
  int starts = 0;
  std::vector<std::string>* log = nullptr;
};

}  // namespace korvale::testing
