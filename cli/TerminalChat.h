#pragma once

#include <ostream>
#include <string>

#include "platform/ChatView.h"

namespace korvale {

class Story;
class TableViewPhrases;

namespace cli {

// The chat drawn as lines of a terminal: rows are printed as they arrive, the
// offered buttons as a numbered list, and the typing indicator as a short
// line that the next row replaces.
class TerminalChat final : public ChatView {
 public:
  TerminalChat(std::ostream& out, bool colour) : out_(out), colour_(colour) {}

  // The story whose transcript this view draws.
  Story* story = nullptr;

  void beginUpdates() override {}
  void endUpdates() override {}
  void insertRows(const std::vector<int>& rows, RowAnimation) override;
  void deleteRows(const std::vector<int>&, RowAnimation) override {}
  void reloadRows(const std::vector<int>& rows, RowAnimation) override;
  void reloadData() override;
  void scrollToRow(int, bool) override {}
  void setAlpha(double) override {}
  void animateAlpha(double, double) override {}
  void setEditing(bool editing, bool) override;
  void showProgressIndicator() override {}
  void hideProgressIndicator() override {}

  void showTyping(bool on);
  void say(const std::string& line);

  std::string dim(const std::string& s) const { return colour_ ? "\033[2m" + s + "\033[0m" : s; }
  std::string bold(const std::string& s) const { return colour_ ? "\033[1m" + s + "\033[0m" : s; }

 private:
  const TableViewPhrases& transcript() const;
  void clearTyping();
  void printRow(int row);

  std::ostream& out_;
  bool colour_;
  bool typing_ = false;
};

}  // namespace cli
}  // namespace korvale
