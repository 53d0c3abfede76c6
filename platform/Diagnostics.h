#pragma once

#include <string>
#include <vector>

namespace korvale {

// What goes wrong at run time without stopping the game (a broken store set
// aside, an unreadable save, a missing sound or string): one channel, which
// the window can show, the tools print and tests read.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  virtual void report(const std::string& message) = 0;
};

// Prints each report as a line on standard error.
class StderrDiagnostics final : public Diagnostics {
 public:
  void report(const std::string& message) override;
};

// Keeps the reports, for tests and for a window that shows them later.
class RecordingDiagnostics final : public Diagnostics {
 public:
  void report(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

}  // namespace korvale
