/*
 * Implements a chat view that turns each call into a text line in operations. It also mirrors
 * alpha, editing and the indicator, so a test can read both the calls and the resulting state.
 * take hands over the lines and empties the list.
 */
#include "platform/RecordingChatView.h"

#include <cstdio>

namespace korvale {
namespace {
// Rows {3,4} give "3,4"; no rows give an empty text, so the line reads "insert  fade".
std::string rowsText(const std::vector<int>& rows) {
  std::string out;
  for (int row : rows) {
    if (!out.empty()) out += ',';
    out += std::to_string(row);
  }
  return out;
}
// Every animation other than fade is written as "none".
const char* animationText(RowAnimation animation) {
  return animation == RowAnimation::fade ? "fade" : "none";
}
std::string decimal(double value) {
  char buffer[32];
  // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1 gives "1".
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}
}  // namespace

void RecordingChatView::beginUpdates() { operations.push_back("begin"); }
void RecordingChatView::endUpdates() { operations.push_back("end"); }
void RecordingChatView::insertRows(const std::vector<int>& rows, RowAnimation animation) {
  operations.push_back("insert " + rowsText(rows) + " " + animationText(animation));
}
void RecordingChatView::deleteRows(const std::vector<int>& rows, RowAnimation animation) {
  operations.push_back("delete " + rowsText(rows) + " " + animationText(animation));
}
void RecordingChatView::reloadRows(const std::vector<int>& rows, RowAnimation animation) {
  operations.push_back("reload " + rowsText(rows) + " " + animationText(animation));
}
void RecordingChatView::reloadData() { operations.push_back("reloadData"); }
void RecordingChatView::scrollToRow(int row, bool animated) {
  operations.push_back("scroll " + std::to_string(row) + (animated ? " animated" : ""));
}
void RecordingChatView::setAlpha(double value) {
  alpha = value;
  operations.push_back("alpha " + decimal(value));
}
void RecordingChatView::animateAlpha(double value, double seconds) {
  // alpha takes the target value at once, since no time passes in the recording.
  alpha = value;
  operations.push_back("fade to " + decimal(value) + " in " + decimal(seconds));
}
void RecordingChatView::setEditing(bool value, bool animated) {
  editing = value;
  operations.push_back(std::string(value ? "editing on" : "editing off") + (animated ? " animated" : ""));
}
void RecordingChatView::showProgressIndicator() {
  progressIndicatorShown = true;
  operations.push_back("indicator on");
}
void RecordingChatView::hideProgressIndicator() {
  // A hide while hidden records nothing, so repeated hides leave a single "indicator off".
  if (!progressIndicatorShown) return;
  progressIndicatorShown = false;
  operations.push_back("indicator off");
}

std::vector<std::string> RecordingChatView::take() {
  std::vector<std::string> out;
  // The swap leaves operations empty for the next round.
  out.swap(operations);
  return out;
}

}  // namespace korvale
