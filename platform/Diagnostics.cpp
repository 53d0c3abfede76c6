#include "platform/Diagnostics.h"

#include <cstdio>

namespace korvale {

void StderrDiagnostics::report(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace korvale
