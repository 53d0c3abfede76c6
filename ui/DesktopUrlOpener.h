#pragma once

#include <functional>
#include <string>

#include "platform/Services.h"

namespace korvale {

// Opens web pages in the desktop's browser (QDesktopServices). Only http and
// https addresses are handed on; anything else, or a page the desktop could
// not open, is one line on `diagnostics`.
class DesktopUrlOpener final : public UrlOpener {
 public:
  explicit DesktopUrlOpener(std::function<void(std::string)> diagnostics)
      : diagnostics_(std::move(diagnostics)) {}
  void open(const std::string& url) override;

 private:
  std::function<void(std::string)> diagnostics_;
};

}  // namespace korvale
