#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/CrashReporting.h"

namespace korvale {

// Writes a small report when the game dies of SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE or SIGILL (the signal, the UTC time, a backtrace), then lets the
// signal's default action end the process. The next start takes the report.
class CrashReporter {
 public:
  static constexpr const char* kReportName = "crash-report.txt";
  static constexpr std::size_t kMaxReportBytes = 64 * 1024;

  struct Report {
    std::string signal;  // "SIGSEGV"
    std::string time;    // "2024-05-01T19:30:00Z"
    std::string text;    // the whole report, backtrace included
  };

  // Installs the handlers, writing into `folder` (which must exist). False
  // when the path is too long to keep or a handler could not be set.
  static bool install(const std::filesystem::path& folder);
  // The report a crash left in `folder`, once: it is removed when taken.
  static std::optional<Report> takePendingReport(const std::filesystem::path& folder);
};

// The crash reporter as the game's launch sees it: reports kept in one folder.
class FolderCrashReporting final : public CrashReporting {
 public:
  FolderCrashReporting(std::filesystem::path folder, std::function<void(std::string)> diagnostics)
      : folder_(std::move(folder)), diagnostics_(std::move(diagnostics)) {}
  void start() override;
  std::optional<CrashReport> takePendingReport() override;

 private:
  std::filesystem::path folder_;
  std::function<void(std::string)> diagnostics_;
};

}  // namespace korvale
