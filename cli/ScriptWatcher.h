#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "engine/Resources.h"

namespace korvale {

class EventLoop;

namespace cli {

// Watches a script file from the event loop: every `interval` seconds it
// looks at the file's modification time and size, and when they have changed
// and then stayed the same for one more look (an editor may still be
// writing), it reads the file and hands over the text, or why it could not
// be read. Nothing spins between looks: each look is a timer of the loop.
class ScriptWatcher {
 public:
  using Changed = std::function<void(const ScriptText& source)>;
  static constexpr double kInterval = 0.5;

  // The file as it is now counts as seen.
  ScriptWatcher(EventLoop& loop, std::filesystem::path path, Changed changed,
                double interval = kInterval);
  ScriptWatcher(const ScriptWatcher&) = delete;
  ScriptWatcher& operator=(const ScriptWatcher&) = delete;

  // Looks at the file now.
  void check();

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size;
    bool operator==(const Stamp&) const = default;
  };
  std::optional<Stamp> stamp() const;
  void schedule();

  EventLoop& loop_;
  std::filesystem::path path_;
  Changed changed_;
  double interval_;
  std::optional<Stamp> seen_;  // nothing: there was no file
  // A change seen at the last look, waiting for the file to settle.
  std::optional<std::optional<Stamp>> changing_;
  // Looks still queued when the watcher goes away do nothing.
  std::shared_ptr<ScriptWatcher*> self_;
};

}  // namespace cli
}  // namespace korvale
