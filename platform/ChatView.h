#pragma once

#include <vector>

namespace korvale {

enum class RowAnimation { fade, none };

// The chat table as the transcript drives it: one section, one row per
// transcript entry. The game window implements it with a list model; tests
// and the authors' tool record it.
class ChatView {
 public:
  virtual ~ChatView() = default;
  virtual void beginUpdates() = 0;
  virtual void endUpdates() = 0;
  virtual void insertRows(const std::vector<int>& rows, RowAnimation animation) = 0;
  virtual void deleteRows(const std::vector<int>& rows, RowAnimation animation) = 0;
  virtual void reloadRows(const std::vector<int>& rows, RowAnimation animation) = 0;
  virtual void reloadData() = 0;
  // Brings the row's top edge to the top of the visible area (as far as the
  // content allows).
  virtual void scrollToRow(int row, bool animated) = 0;
  virtual void setAlpha(double alpha) = 0;
  virtual void animateAlpha(double alpha, double seconds) = 0;
  virtual void setEditing(bool editing, bool animated) = 0;
  // The modal progress indicator that blocks the chat while it is rebuilt.
  virtual void showProgressIndicator() = 0;
  virtual void hideProgressIndicator() = 0;
};

}  // namespace korvale
