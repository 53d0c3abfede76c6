#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/SettingsStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvale {

class Diagnostics;

// The settings store in one SQLite file. Every write, and every batch, is
// one committed transaction, so a write that returned survives a crash of
// the process. A file that is not a sound database — found on opening, or by
// any read that fails later, or by a list whose items are not numbered 0 to
// n-1 — is moved aside whole (never deleted) and a fresh store is started in
// its place; a database that another program keeps locked past the wait is
// left alone, and settings last only this run.
class SqliteSettingsStore final : public SettingsStore {
 public:
  // How long a statement waits for another program's lock on the file.
  static constexpr std::chrono::milliseconds kBusyTimeout{5000};

  enum class Access {
    // A game's own store, held from opening to closing: a second game on the
    // same file (another window, the terminal player) finds it locked. Two
    // games appending to one record's lists would leave a record neither of
    // them played.
    oneGame,
    // A store that several processes write in turn (the reminders a timer
    // has shown), locked only for each write.
    shared,
  };

  // What goes wrong on opening is reported to `diagnostics`.
  SqliteSettingsStore(const std::filesystem::path& file, Diagnostics& diagnostics,
                      std::chrono::milliseconds busyTimeout = kBusyTimeout,
                      Access access = Access::oneGame);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  std::optional<Value> value(std::string_view key) const override;
  void setValue(std::string_view key, const Value& value) override;
  void remove(std::string_view key) override;
  std::vector<Value> list(std::string_view key) const override;
  bool apply(const Batch& batch) override;
  std::string lastError() const override { return lastError_; }
  std::uint64_t generation() const override { return generation_; }
  // Folds the log of writes into the file, and starts the next log, while
  // the game waits for its player: a damaged log can then lose at most the
  // moves since the last wait, and no save waits on the disk.
  void maintain() override;

  // A write itself folds the log in only past this many pages, so that a
  // game that never waits for its player still keeps a bounded log.
  static constexpr int kLogPagesLimit = 8000;

  // Why opening failed, for the player: where settings last only this run.
  // foreign: a link, or a file that is not an SQLite database, is in the
  // store's place; it is neither followed nor set aside, but left as it is.
  enum class Trouble { none, locked, noAccess, notAFile, foreign, other };
  Trouble trouble() const { return trouble_; }

  // Where a broken file was moved to when the store was opened, if it was.
  const std::optional<std::filesystem::path>& setAside() const { return setAside_; }
  // Whether the file is in use; false when settings last only this run.
  bool isOpen() const { return db_ != nullptr; }
  // Whether what the file held was read into this run's memory, the file
  // being one the game may not write (a read-only disk).
  bool readOnly() const { return readOnly_; }

 private:
  enum class Opened { ok, notADatabase, logDamaged, busy, failed };
  Opened open(const std::filesystem::path& file, Access access);
  // A link, or a file that is neither empty nor an SQLite database, where
  // the store should be: told, and true. Only a file that was a store is
  // ever set aside.
  bool refuseWhatIsNotAStore(const std::filesystem::path& file);
  // The file may not be written: what it holds is read into memory, where
  // this run plays on. False when it could not be read either.
  bool readIntoMemory(const std::filesystem::path& file, const std::string& why);
  void close();
  // Moves the file and its log aside under one new name; false when it
  // could not be moved.
  bool moveAside();
  // A read found the file damaged: it is moved aside whole and a fresh
  // store takes its place (const: reads are).
  void fileDamaged(const std::string& what) const;
  // A step's result code, for a read: true when it is a row or the end.
  bool readOk(int result) const;
  void checkpoint();
  // Whether the log lost committed writes (logDamage_ says how); such a
  // file is then closed without folding its log in.
  bool logLostWrites(const std::filesystem::path& file);
  // Writes the header of an empty log, so that the next save only appends.
  void startLog();
  // The file and its log are closed as they are, not folded together.
  Opened keepAsFound(Opened opened);
  // A statement prepared once and kept for the life of the connection,
  // reset for each use; null when it cannot be prepared.
  sqlite3_stmt* statement(int which, const char* sql) const;
  bool applyChange(const Batch::Change& change);

  // The state below changes when a read finds the file damaged (see
  // fileDamaged), hence mutable.
  mutable sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  Access access_;
  Diagnostics& diagnostics_;
  std::chrono::milliseconds busyTimeout_;
  mutable std::vector<sqlite3_stmt*> statements_;
  mutable std::optional<std::filesystem::path> setAside_;
  mutable std::uint64_t generation_ = 0;
  std::string lastError_;
  Trouble trouble_ = Trouble::none;
  // Pages in the log of writes since it was last folded into the file.
  int logPages_ = 0;
  // Pages in the log once it was started (its header written).
  int startedLogPages_ = 0;
  std::string logDamage_;
  MemorySettingsStore fallback_;  // used only when no file can be opened at all
  bool readOnly_ = false;
};

}  // namespace korvale
