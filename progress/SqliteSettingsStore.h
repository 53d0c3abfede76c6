#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/SettingsStore.h"

struct sqlite3;

namespace korvale {

class Diagnostics;

// The settings store in one SQLite file. Every write is its own committed
// transaction, so a write that returned survives a crash of the process.
// A file that is not a readable database is moved aside (never deleted) and
// a fresh store is started in its place.
class SqliteSettingsStore final : public SettingsStore {
 public:
  // What goes wrong on opening is reported to `diagnostics`.
  SqliteSettingsStore(const std::filesystem::path& file, Diagnostics& diagnostics);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  std::optional<Value> value(std::string_view key) const override;
  void setValue(std::string_view key, const Value& value) override;
  void remove(std::string_view key) override;

  // Where a broken file was moved to when the store was opened, if it was.
  const std::optional<std::filesystem::path>& setAside() const { return setAside_; }

 private:
  bool open(const std::filesystem::path& file);
  void close();

  sqlite3* db_ = nullptr;
  std::optional<std::filesystem::path> setAside_;
  MemorySettingsStore fallback_;  // used only when no file can be opened at all
};

}  // namespace korvale
