#pragma once

#include <optional>
#include <string>

namespace korvale {

// What a crash left behind for the next start to report.
struct CrashReport {
  std::string signal;  // "SIGSEGV"
  std::string time;    // "2024-05-01T19:30:00Z"
};

// The platform's crash reporter: started first thing at launch; the report
// of an earlier crash is handed over once.
class CrashReporting {
 public:
  virtual ~CrashReporting() = default;
  virtual void start() = 0;
  virtual std::optional<CrashReport> takePendingReport() = 0;
};

}  // namespace korvale
