/*
 * Polls a script file from event-loop timers and reports a new modification time and size only
 * once two looks in a row agree on it. self_ points back at the watcher. Each timer holds only a
 * weak reference, so after destruction the queued look finds nothing and the chain of timers
 * stops.
 */
#include "cli/ScriptWatcher.h"

#include "platform/EventLoop.h"

namespace korvale::cli {

ScriptWatcher::ScriptWatcher(EventLoop& loop, std::filesystem::path path, Changed changed,
                             double interval)
    : loop_(loop),
      path_(std::move(path)),
      changed_(std::move(changed)),
      interval_(interval),
      self_(std::make_shared<ScriptWatcher*>(this)) {
  seen_ = stamp();
  schedule();
}

std::optional<ScriptWatcher::Stamp> ScriptWatcher::stamp() const {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path_, error);
  if (error) return std::nullopt;
  const auto size = std::filesystem::file_size(path_, error);
  if (error) return std::nullopt;
  return Stamp{time, size};
}

void ScriptWatcher::schedule() {
  std::weak_ptr<ScriptWatcher*> alive = self_;
  loop_.postAfter(interval_, [alive] {
    if (const auto self = alive.lock()) {
      (*self)->check();
      (*self)->schedule();
    }
  });
}

// For example, with A seen, a look at B stores B as changing; the next look at B reports it and
// makes B seen. B followed by C starts the wait again. A vanished file is an empty stamp held
// inside changing_, which differs from changing_ being empty.
void ScriptWatcher::check() {
  const auto now = stamp();
  if (now == seen_) {
    changing_.reset();
    return;
  }
  if (changing_ != now) {
    changing_ = now;
    return;
  }
  changing_.reset();
  seen_ = now;
  // A file that has gone is reported once; it is read again when it returns.
  changed_(now ? readScriptFile(path_)
               : ScriptText{"", "cannot read the script " + path_.string()});
}

}  // namespace korvale::cli
