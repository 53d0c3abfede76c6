#include "ui/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

namespace korvale {
namespace {

constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// A signal handler can reach nothing but static storage: it may not allocate
// and has no object to ask. So the report's paths are prepared here at
// install, the one piece of process-wide state of the crash reporter, kept
// out of the core on purpose.
char reportPath[4096];
char partialPath[4096];
// Room for the handler when the crash is a stack overflow.
alignas(16) char handlerStack[64 * 1024];

const char* signalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    default:
      return "signal";
  }
}

// Async-signal-safe output: write(2) and arithmetic only.
void put(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(fd, text, left);
    if (written <= 0) {
      if (written < 0 && errno == EINTR) continue;
      return;
    }
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

void putNumber(int fd, long long value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 20);
  while (n < width) digits[n++] = '0';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  put(fd, text);
}

// UTC calendar time from seconds since 1970 (days to civil date, after
// Howard Hinnant's algorithm), since gmtime is not safe in a handler.
void putIsoTime(int fd, long long seconds) {
  if (seconds < 0) seconds = 0;
  const long long days = seconds / 86400;
  const long long rest = seconds % 86400;
  const long long z = days + 719468;
  const long long era = z / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  putNumber(fd, year, 4);
  put(fd, "-");
  putNumber(fd, month, 2);
  put(fd, "-");
  putNumber(fd, day, 2);
  put(fd, "T");
  putNumber(fd, rest / 3600, 2);
  put(fd, ":");
  putNumber(fd, rest / 60 % 60, 2);
  put(fd, ":");
  putNumber(fd, rest % 60, 2);
  put(fd, "Z");
}

void onFatalSignal(int signal, siginfo_t*, void*) {
  // A fresh file of our own: never one through a link, or one someone else
  // left in its place.
  ::unlink(partialPath);
  const int fd = ::open(partialPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    put(fd, "signal: ");
    put(fd, signalName(signal));
    put(fd, "\ntime: ");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    putIsoTime(fd, now.tv_sec);
    put(fd, "\nbacktrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    // Only a complete report gets the name the next start looks for.
    ::rename(partialPath, reportPath);
  }
  // The handler was reset to the default on entry (SA_RESETHAND); the
  // signal is blocked until we return, then ends the process as it would
  // have without us.
  ::raise(signal);
}

bool copyPath(char* into, std::size_t size, const std::string& path) {
  if (path.size() + 1 > size) return false;
  std::memcpy(into, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

bool CrashReporter::install(const std::filesystem::path& folder) {
  if (!copyPath(reportPath, sizeof reportPath, (folder / kReportName).string()) ||
      !copyPath(partialPath, sizeof partialPath, (folder / kReportName).string() + ".partial")) {
    reportPath[0] = partialPath[0] = '\0';
    return false;
  }
  // backtrace() loads its unwinder on first use, which allocates: do it now,
  // not inside the handler.
  void* warmUp[1];
  ::backtrace(warmUp, 1);

  // Keep an alternate stack that is already there (sanitizers bring one).
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ours{};
    ours.ss_sp = handlerStack;
    ours.ss_size = sizeof handlerStack;
    ::sigaltstack(&ours, nullptr);
  }

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  bool installed = true;
  for (const int signal : kSignals)
    installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
  return installed;
}

std::optional<CrashReporter::Report> CrashReporter::takePendingReport(
    const std::filesystem::path& folder) {
  const auto file = folder / kReportName;
  std::error_code error;
  std::filesystem::remove(folder / (std::string(kReportName) + ".partial"), error);
  // Only a file of its own is read: not one behind a link, not a pipe.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) std::filesystem::remove(file, error);
    return std::nullopt;
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // A report of ours is a few kilobytes; whatever else sits there is cut short.
    text.resize(kMaxReportBytes);
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  std::filesystem::remove(file, error);
  if (text.empty()) return std::nullopt;

  Report report;
  report.text = std::move(text);
  std::istringstream lines(report.text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("signal: ", 0) == 0) report.signal = line.substr(8);
    if (line.rfind("time: ", 0) == 0) report.time = line.substr(6);
  }
  return report;
}

void FolderCrashReporting::start() {
  if (!CrashReporter::install(folder_) && diagnostics_) {
    diagnostics_("Crash reports are off: cannot install the handlers for " + folder_.string());
  }
}

std::optional<CrashReport> FolderCrashReporting::takePendingReport() {
  auto report = CrashReporter::takePendingReport(folder_);
  if (!report) return std::nullopt;
  return CrashReport{report->signal, report->time};
}

}  // namespace korvale
