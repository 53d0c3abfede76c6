#pragma once

#include <functional>
#include <string>

#include "platform/Services.h"

namespace korvale {

// Opens web pages in the desktop's browser (QDesktopServices). Only http and
// https addresses are handed on; anything else is one line on `diagnostics`.
// A page the desktop could not open (no browser) goes to `notOpened` when
// set, for the player to see, else to `diagnostics`.
class DesktopUrlOpener final : public UrlOpener {
 public:
  explicit DesktopUrlOpener(std::function<void(std::string)> diagnostics)
      : diagnostics_(std::move(diagnostics)) {}
  void open(const std::string& url) override;
  void setNotOpened(std::function<void(const std::string& url)> notOpened) {
    notOpened_ = std::move(notOpened);
  }

 private:
  std::function<void(std::string)> diagnostics_;
  std::function<void(const std::string&)> notOpened_;
};

}  // namespace korvale
