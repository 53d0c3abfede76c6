/*
 * Hands a string to the desktop only when it parses strictly as an http or https address with a
 * host. Rejected strings and failed opens become a message through the stored callbacks; nothing
 * is thrown or returned.
 */
#include "ui/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace korvale {

void DesktopUrlOpener::open(const std::string& url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  const bool web =
      address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http");
  if (!address.isValid() || !web || address.host().isEmpty()) {
    if (diagnostics_) diagnostics_("Not opened, not a web address: " + url);
    return;
  }
  if (QDesktopServices::openUrl(address)) return;
  if (notOpened_) {
    notOpened_(url);
  } else if (diagnostics_) {
    diagnostics_("The desktop could not open " + url);
  }
}

}  // namespace korvale
