#include "progress/SqliteSettingsStore.h"

#include "platform/Diagnostics.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace korvale {
namespace {

enum ValueType : int { kBool = 0, kInt = 1, kDouble = 2, kData = 3 };

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  explicit operator bool() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

SqliteSettingsStore::SqliteSettingsStore(const std::filesystem::path& file,
                                         Diagnostics& diagnostics) {
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (open(file)) return;
  // Not a database we can use: keep its bytes beside it and start afresh.
  close();
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  auto aside = file;
  aside += ".broken-" + std::to_string(stamp);
  std::filesystem::rename(file, aside, error);
  if (!error) {
    setAside_ = aside;
    diagnostics.report("The settings store " + file.string() + " could not be read; it was kept as " +
                       aside.string());
    if (open(file)) return;
  }
  close();
  diagnostics.report("The settings store " + file.string() +
                     " cannot be opened; settings last only this run");
}

SqliteSettingsStore::~SqliteSettingsStore() { close(); }

bool SqliteSettingsStore::open(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // WAL with NORMAL sync: a committed write is in the log before the call
  // returns, so it survives the process being killed at any moment.
  return execute(db_, "PRAGMA journal_mode=WAL") && execute(db_, "PRAGMA synchronous=NORMAL") &&
         execute(db_,
                 "CREATE TABLE IF NOT EXISTS settings ("
                 "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB)") &&
         execute(db_, "SELECT count(*) FROM settings");
}

void SqliteSettingsStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

std::optional<SettingsStore::Value> SqliteSettingsStore::value(std::string_view key) const {
  if (!db_) return fallback_.value(key);
  Statement select(db_, "SELECT type, value FROM settings WHERE key = ?1");
  if (!select) return std::nullopt;
  sqlite3_bind_text(select.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(select.get()) != SQLITE_ROW) return std::nullopt;
  switch (sqlite3_column_int(select.get(), 0)) {
    case kBool: return Value(sqlite3_column_int64(select.get(), 1) != 0);
    case kInt: return Value(static_cast<std::int64_t>(sqlite3_column_int64(select.get(), 1)));
    case kDouble: return Value(sqlite3_column_double(select.get(), 1));
    case kData: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select.get(), 1));
      const int size = sqlite3_column_bytes(select.get(), 1);
      return Value(Data(bytes ? bytes : "", bytes ? static_cast<std::size_t>(size) : 0));
    }
    default: return std::nullopt;
  }
}

void SqliteSettingsStore::setValue(std::string_view key, const Value& value) {
  if (!db_) {
    fallback_.setValue(key, value);
    return;
  }
  Statement upsert(db_,
                   "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
  if (!upsert) return;
  sqlite3_stmt* s = upsert.get();
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::visit(
      [s](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          sqlite3_bind_int(s, 2, kBool);
          sqlite3_bind_int64(s, 3, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int(s, 2, kInt);
          sqlite3_bind_int64(s, 3, v);
        } else if constexpr (std::is_same_v<T, double>) {
          sqlite3_bind_int(s, 2, kDouble);
          sqlite3_bind_double(s, 3, v);
        } else {
          sqlite3_bind_int(s, 2, kData);
          sqlite3_bind_blob64(s, 3, v.data(), v.size(), SQLITE_TRANSIENT);
        }
      },
      value);
  sqlite3_step(s);  // autocommit: one committed transaction
}

void SqliteSettingsStore::remove(std::string_view key) {
  if (!db_) {
    fallback_.remove(key);
    return;
  }
  Statement erase(db_, "DELETE FROM settings WHERE key = ?1");
  if (!erase) return;
  sqlite3_bind_text(erase.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(erase.get());
}

}  // namespace korvale
