#pragma once

#include <string>
#include <vector>

#include "platform/ChatView.h"

namespace korvale {

// A chat view that writes down every operation, one line each, such as
// "insert 3 fade" or "scroll 3 animated".
class RecordingChatView final : public ChatView {
 public:
  void beginUpdates() override;
  void endUpdates() override;
  void insertRows(const std::vector<int>& rows, RowAnimation animation) override;
  void deleteRows(const std::vector<int>& rows, RowAnimation animation) override;
  void reloadRows(const std::vector<int>& rows, RowAnimation animation) override;
  void reloadData() override;
  void scrollToRow(int row, bool animated) override;
  void setAlpha(double alpha) override;
  void animateAlpha(double alpha, double seconds) override;
  void setEditing(bool editing, bool animated) override;
  void showProgressIndicator() override;
  void hideProgressIndicator() override;

  // Returns the operations since the last call and forgets them.
  std::vector<std::string> take();

  std::vector<std::string> operations;
  double alpha = 1;
  bool editing = false;
  bool progressIndicatorShown = false;
};

}  // namespace korvale
