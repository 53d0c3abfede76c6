#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Explorer.h"
#include "cli/ScriptLines.h"

namespace korvale::cli {

// One finding of `chatfic check`, printed `FILE:LINE:COLUMN: SEVERITY: MESSAGE [CHECK]`.
struct CheckDiagnostic {
  enum class Severity { warning, error };
  // Without a position it is about the whole file: `FILE: SEVERITY: ...`.
  std::optional<SourcePosition> at;
  Severity severity;
  std::string message;
  std::string check;  // the check's name
  // A replacement of the file's bytes [offset, offset + length) with `text`.
  struct Edit {
    std::size_t offset;
    std::size_t length;
    std::string text;
  };
  // The edits that make what the author most likely meant, when the finding
  // knows it; they never add or remove a line.
  std::vector<Edit> fix;
};

struct CheckOptions {
  // Play every path as well (dead ends, jumps, unreached points and endings);
  // without it only what reading the script shows is checked.
  bool explore = true;
  std::size_t maxStates = ExploreOptions{}.maxStates;
  // A mistake whose fix is known is reported with what follows from it (what
  // goes away once it is fixed) as one count in its message; with `verbose`
  // each of those findings is listed as well.
  bool verbose = false;
  bool countConsequences = true;
};

struct CheckReport {
  std::vector<CheckDiagnostic> diagnostics;  // in file order
  std::size_t blocks = 0;
  std::size_t points = 0;
  std::size_t happyEndings = 0;
  std::size_t badEndings = 0;

  std::size_t count(CheckDiagnostic::Severity severity) const;
};

// Checks one script text for what the engine accepts but an author almost
// never means, and for what exploring it finds.
CheckReport checkScript(std::string_view text, const CheckOptions& options = {});

// `chatfic check` writing to the given streams; returns the exit status.
int checkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvale::cli
