// The game's stand-in for the desktop tests: in reminder mode it is what a
// reminder's timer starts; "crash FOLDER SIGNAL" installs the crash reporter
// and dies of that signal.
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string_view>

#include "ui/CrashReporter.h"
#include "ui/DesktopNotifier.h"

int main(int argc, char* argv[]) {
  if (const auto status = korvale::runNotifyMode(argc, argv)) return *status;
  if (argc == 4 && std::string_view(argv[1]) == "crash") {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (!korvale::CrashReporter::install(argv[2])) return 3;
    ::raise(std::atoi(argv[3]));
    return 4;
  }
  return 2;
}
