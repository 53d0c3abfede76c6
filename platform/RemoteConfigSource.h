#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/EventLoop.h"

namespace korvale {

// Where the remote configuration document comes from (a web address, a file,
// a test). Fetching never blocks: the answer comes later on the main loop.
class RemoteConfigSource {
 public:
  struct Result {
    std::optional<std::string> body;  // the document's bytes, when the fetch worked
    std::string error;                // why not, when it did not
  };
  using Completion = std::function<void(Result)>;

  virtual ~RemoteConfigSource() = default;
  // Calls `completion` exactly once, never before fetch has returned.
  virtual void fetch(Completion completion) = 0;
  // Where the values come from; cached values from elsewhere are not reused.
  virtual std::string address() const { return {}; }
};

// A source with nowhere to fetch from: every fetch fails, saying why.
class UnavailableRemoteConfigSource final : public RemoteConfigSource {
 public:
  UnavailableRemoteConfigSource(EventLoop& loop, std::string why)
      : loop_(loop), why_(std::move(why)) {}
  void fetch(Completion completion) override {
    loop_.post([completion = std::move(completion), why = why_] {
      completion({std::nullopt, why});
    });
  }

 private:
  EventLoop& loop_;
  std::string why_;
};

// A source the test completes by hand.
class ManualRemoteConfigSource final : public RemoteConfigSource {
 public:
  void fetch(Completion completion) override {
    ++fetchCount;
    pending = std::move(completion);
  }
  bool isFetching() const { return static_cast<bool>(pending); }
  void succeed(std::string body) { finish({std::move(body), {}}); }
  void fail(std::string error) { finish({std::nullopt, std::move(error)}); }

  int fetchCount = 0;

 private:
  void finish(Result result) {
    auto completion = std::move(pending);
    pending = nullptr;
    if (completion) completion(std::move(result));
  }
  Completion pending;
};

}  // namespace korvale
