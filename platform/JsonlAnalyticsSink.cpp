/*
 * Turns each analytics event into one JSON object line and appends it to a file. When the next
 * line would push the file past the byte bound, the file is first moved aside to its ".1" name.
 * logEvent builds the line from the clock's time, the event name and the attributes, then hands it
 * to append. append makes the folder, refuses a symbolic link, rotates when needed, and opens,
 * writes and closes the file for that one line. The failing_ flag, kept across calls, lets a run
 * of failures reach diagnostics only once and is cleared by the next success.
 */
#include "platform/JsonlAnalyticsSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include "platform/Json.h"

namespace korvale {
namespace {

// Non-finite seconds become the epoch, and floor drops the fraction: 1.9 gives
// "1970-01-01T00:00:01Z" and -0.5 gives "1969-12-31T23:59:59Z".
std::string isoTime(double seconds) {
  const std::time_t whole =
      std::isfinite(seconds) ? static_cast<std::time_t>(std::floor(seconds)) : 0;
  std::tm utc{};
  if (!gmtime_r(&whole, &utc)) return "1970-01-01T00:00:00Z";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The shortest text that reads back as the same double, always with a
// fraction or an exponent so that a reader sees a float, not an integer.
std::string floatNumber(double value) {
  // JSON has no NaN or infinity, so these are written as null.
  if (!std::isfinite(value)) return "null";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string out(text, end);
  // For 3.0, to_chars gives "3" and this makes it "3.0"; "1e+21" already holds an exponent and is
  // left as it is.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

std::string attributeValue(const AnalyticsSink::AttributeValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return json::quote(*s);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return json::number(*i);
  return floatNumber(std::get<double>(value));
}

// Loops because write may take only part of the bytes. EINTR is retried, while any other error,
// EAGAIN from the non-blocking descriptor included, ends the write as failed.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

JsonlAnalyticsSink::JsonlAnalyticsSink(std::filesystem::path folder, const Clock& clock,
                                       std::function<void(std::string)> diagnostics,
                                       std::uintmax_t maxBytes)
    : JsonlAnalyticsSink(NamedFile{}, folder / kFileName, clock, std::move(diagnostics), maxBytes) {
}

JsonlAnalyticsSink JsonlAnalyticsSink::toFile(std::filesystem::path file, const Clock& clock,
                                              std::function<void(std::string)> diagnostics,
                                              std::uintmax_t maxBytes) {
  return JsonlAnalyticsSink(NamedFile{}, std::move(file), clock, std::move(diagnostics), maxBytes);
}

// folder_ is the file's parent, which is empty for a bare file name; append then creates no
// folder.
JsonlAnalyticsSink::JsonlAnalyticsSink(NamedFile, std::filesystem::path file, const Clock& clock,
                                       std::function<void(std::string)> diagnostics,
                                       std::uintmax_t maxBytes)
    : folder_(file.parent_path()),
      file_(std::move(file)),
      clock_(clock),
      diagnostics_(std::move(diagnostics)),
      maxBytes_(maxBytes) {}

void JsonlAnalyticsSink::logEvent(const std::string& name, const Attributes& attributes) {
  std::string line = "{\"time\":" + json::quote(isoTime(clock_.now())) +
                     ",\"name\":" + json::quote(name) + ",\"attributes\":{";
  bool first = true;
  // std::map keeps attributes sorted by key, so the line lists them in key order, not in the order
  // they were set.
  for (const auto& [key, value] : attributes) {
    if (!first) line += ',';
    first = false;
    line += json::quote(key) + ':' + attributeValue(value);
  }
  line += "}}\n";

  std::string error;
  if (append(line, error)) {
    failing_ = false;
  } else if (!failing_) {
    failing_ = true;
    if (diagnostics_) diagnostics_("Analytics events are not being saved: " + error);
  }
}

bool JsonlAnalyticsSink::append(const std::string& line, std::string& error) {
  std::error_code ignored;
  if (!folder_.empty()) {
    std::filesystem::create_directories(folder_, ignored);  // the open below tells what went wrong
  }

  const auto path = file();
  // A link in the file's place would have the game's events written into
  // whatever it points at: it is refused, never followed.
  std::error_code linkError;
  // symlink_status looks at the link itself without following it, and O_NOFOLLOW on the open below
  // refuses a link too.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkError))) {
    error =
        "cannot write " + path.string() + ": it is a symbolic link, which the game does not follow";
    return false;
  }
  bool rotated = true;
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(path, sizeError);
  // A missing file sets sizeError and is not rotated, and an empty one never is, so a single line
  // longer than maxBytes_ still goes in. Example: with 1048576 bytes allowed, a 1048500-byte file
  // and a 100-byte line total 1048600, so the file is renamed first.
  if (!sizeError && size > 0 && size + line.size() > maxBytes_) {
    std::error_code renameError;
    std::filesystem::rename(path, oldFile(), renameError);
    if (renameError) {
      // The line is still appended to the unrotated file, but the call then returns false so that
      // logEvent reports the rename error.
      rotated = false;
      error = "cannot move " + path.string() + " aside: " + renameError.message();
    }
  }

  // Non-blocking: a FIFO in the file's place must not stall the game.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot open " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = writeAll(fd, line);
  // Saved before close, which may overwrite errno.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = "cannot write " + path.string() + ": " + std::strerror(written ? errno : writeErrno);
    return false;
  }
  return rotated;
}

}  // namespace korvale
