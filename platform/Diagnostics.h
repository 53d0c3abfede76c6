#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvale {

// What goes wrong at run time without stopping the game (a broken store set
// aside, an unreadable save, a missing sound or string): one channel, which
// the window can show, the tools print and tests read.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // The whole story of what happened, for the log: in English, with paths
  // and numbers.
  virtual void report(const std::string& message) = 0;
  // Something the player must know as well (their moves are not being
  // saved, a saved game was set aside): `notice` names a text of the game's
  // string tables, which a screen shows in the game's language; `details`
  // goes to the log. Where no screen shows notices, only the log has it.
  virtual void tellPlayer(std::string_view notice, const std::string& details) {
    (void)notice;
    report(details);
  }
  // For the log alone, even where reports are shown (an author's window):
  // what a service of the game did that nobody has to act on.
  virtual void log(const std::string& message) { report(message); }
};

// Prints each report as a line on standard error.
class StderrDiagnostics final : public Diagnostics {
 public:
  void report(const std::string& message) override;
};

// Keeps the reports, for tests and for a window that shows them later.
class RecordingDiagnostics final : public Diagnostics {
 public:
  void report(const std::string& message) override;
  void tellPlayer(std::string_view notice, const std::string& details) override;
  // Hands everything kept on to another channel, in the order it came.
  void forwardTo(Diagnostics& other) const;

  std::vector<std::string> messages;
  // The notices the player was told (string-table keys), in order.
  std::vector<std::string> notices;

 private:
  // The notice that came with each message (empty for a plain report).
  std::vector<std::string> noticeOf_;
};

}  // namespace korvale
