#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Services.h"

namespace korvale {

// Analytics for a build without an analytics service: one JSON object a line,
//   {"time":"2024-05-01T19:30:00Z","name":"Game Over","attributes":{...}}
// appended to analytics.jsonl in the given folder. When the file would grow
// past the bound it becomes analytics.jsonl.1 (replacing the older one) and a
// new file starts. Writing never throws and never waits on a reader; a
// failure is told once on `diagnostics` until a write works again.
class JsonlAnalyticsSink final : public AnalyticsSink {
 public:
  static constexpr std::string_view kFileName = "analytics.jsonl";
  static constexpr std::uintmax_t kDefaultMaxBytes = 1024 * 1024;

  JsonlAnalyticsSink(std::filesystem::path folder, const Clock& clock,
                     std::function<void(std::string)> diagnostics,
                     std::uintmax_t maxBytes = kDefaultMaxBytes);
  // Writes to a file of any name instead (rotated to the same name + ".1").
  static JsonlAnalyticsSink toFile(std::filesystem::path file, const Clock& clock,
                                   std::function<void(std::string)> diagnostics,
                                   std::uintmax_t maxBytes = kDefaultMaxBytes);

  void logEvent(const std::string& name, const Attributes& attributes) override;

  std::filesystem::path file() const { return file_; }
  std::filesystem::path oldFile() const { return file_.string() + ".1"; }

 private:
  struct NamedFile {};
  JsonlAnalyticsSink(NamedFile, std::filesystem::path file, const Clock& clock,
                     std::function<void(std::string)> diagnostics, std::uintmax_t maxBytes);

  // Appends one line; false with the reason when it could not.
  bool append(const std::string& line, std::string& error);

  std::filesystem::path folder_;
  std::filesystem::path file_;
  const Clock& clock_;
  std::function<void(std::string)> diagnostics_;
  std::uintmax_t maxBytes_;
  bool failing_ = false;
};

}  // namespace korvale
