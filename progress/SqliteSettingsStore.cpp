#include "progress/SqliteSettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/DataFolder.h"
#include "platform/Diagnostics.h"

namespace korvale {
namespace {

enum ValueType : int { kBool = 0, kInt = 1, kDouble = 2, kData = 3 };

// The statements kept prepared, by their slot in statements_.
enum Slot : int {
  kSelectValue,
  kUpsertValue,
  kDeleteValue,
  kSelectList,
  kAppendItem,
  kTruncateList,
  kBegin,
  kCommit,
  kRollback,
  kSlots
};

bool execute(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A quick check of the file's pages and trees: a damaged page found now is
// set aside with the file, before any of it is read as the player's game.
bool soundStructure(sqlite3* db) {
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return false;
  bool sound = sqlite3_step(check) == SQLITE_ROW &&
               std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                                    ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                                    : "") == "ok";
  sqlite3_finalize(check);
  return sound;
}

// Binds a value as its type (at `typeIndex`) and its contents (the next index).
void bindValue(sqlite3_stmt* s, int typeIndex, const SettingsStore::Value& value) {
  std::visit(
      [s, typeIndex](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          sqlite3_bind_int(s, typeIndex, kBool);
          sqlite3_bind_int64(s, typeIndex + 1, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int(s, typeIndex, kInt);
          sqlite3_bind_int64(s, typeIndex + 1, v);
        } else if constexpr (std::is_same_v<T, double>) {
          sqlite3_bind_int(s, typeIndex, kDouble);
          sqlite3_bind_double(s, typeIndex + 1, v);
        } else {
          sqlite3_bind_int(s, typeIndex, kData);
          sqlite3_bind_blob64(s, typeIndex + 1, v.data(), v.size(), SQLITE_TRANSIENT);
        }
      },
      value);
}

// The value of a row whose type and contents are the columns at `typeColumn`
// and the next one; nothing for a type this build does not know.
std::optional<SettingsStore::Value> columnValue(sqlite3_stmt* s, int typeColumn) {
  using Value = SettingsStore::Value;
  switch (sqlite3_column_int(s, typeColumn)) {
    case kBool:
      return Value(sqlite3_column_int64(s, typeColumn + 1) != 0);
    case kInt:
      return Value(static_cast<std::int64_t>(sqlite3_column_int64(s, typeColumn + 1)));
    case kDouble:
      return Value(sqlite3_column_double(s, typeColumn + 1));
    case kData: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, typeColumn + 1));
      const int size = sqlite3_column_bytes(s, typeColumn + 1);
      return Value(
          SettingsStore::Data(bytes ? bytes : "", bytes ? static_cast<std::size_t>(size) : 0));
    }
    default:
      return std::nullopt;
  }
}

void bindKey(sqlite3_stmt* s, int index, std::string_view key) {
  sqlite3_bind_text64(s, index, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Runs a statement that returns no rows; true when it completed.
bool runToEnd(sqlite3_stmt* s) {
  if (!s) return false;
  const int result = sqlite3_step(s);
  sqlite3_reset(s);
  return result == SQLITE_DONE;
}

// The write-ahead log's layout: a header of 32 bytes, then frames of a
// 24-byte header and one page each. Every field is a big-endian 32-bit
// number; the checksums run over 32-bit words in the order the magic names.
constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // | 1: checksums in big-endian words
constexpr std::uint32_t kLogFormat = 3007000;

std::uint32_t bigEndian(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Carries the log's running checksum over `size` bytes (a multiple of 8).
void addToChecksum(std::uint32_t (&sum)[2], const unsigned char* p, std::size_t size,
                   bool bigEndianWords) {
  const auto word = [bigEndianWords](const unsigned char* q) {
    return bigEndianWords
               ? bigEndian(q)
               : static_cast<std::uint32_t>(q[3]) << 24 | static_cast<std::uint32_t>(q[2]) << 16 |
                     static_cast<std::uint32_t>(q[1]) << 8 | static_cast<std::uint32_t>(q[0]);
  };
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    sum[0] += word(p + i) + sum[1];
    sum[1] += word(p + i + 4) + sum[0];
  }
}

bool isPageSize(std::uint32_t size) {
  return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Whether the write-ahead log lost writes that were committed. SQLite reads
// a log up to its first bad frame and drops the rest, so damage in the
// middle of a log would restore an older game in silence. A torn last
// transaction (the process killed as it wrote) is normal: nothing after it
// was ever committed. Committed writes are lost when a frame beyond the
// first bad one still carries the log's salts and closes a transaction.
// `pageSize` is the main file's, for a log whose header is damaged too.
std::optional<std::string> lostCommittedWrites(const std::filesystem::path& log,
                                               std::uint32_t pageSize) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return std::nullopt;
  unsigned char header[kLogHeaderSize];
  if (!in.read(reinterpret_cast<char*>(header), kLogHeaderSize)) return std::nullopt;
  const std::uint32_t magic = bigEndian(header);
  const bool bigEndianWords = (magic & 1) != 0;
  std::uint32_t sum[2] = {0, 0};
  addToChecksum(sum, header, 24, bigEndianWords);
  const bool headerSound = (magic & ~1u) == kLogMagic && bigEndian(header + 4) == kLogFormat &&
                           isPageSize(bigEndian(header + 8)) && sum[0] == bigEndian(header + 24) &&
                           sum[1] == bigEndian(header + 28);
  if (headerSound) pageSize = bigEndian(header + 8);
  if (!isPageSize(pageSize)) return std::nullopt;
  std::uint32_t salts[2] = {bigEndian(header + 16), bigEndian(header + 20)};

  std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
  std::int64_t index = 0;
  // SQLite reads nothing of a log whose header is bad.
  std::optional<std::int64_t> firstBad;
  if (!headerSound) firstBad = -1;
  while (
      in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
    const bool commit = bigEndian(&frame[4]) != 0;
    const bool salted = bigEndian(&frame[8]) == salts[0] && bigEndian(&frame[12]) == salts[1];
    if (!firstBad) {
      addToChecksum(sum, frame.data(), 8, bigEndianWords);
      addToChecksum(sum, frame.data() + kFrameHeaderSize, pageSize, bigEndianWords);
      if (!salted || bigEndian(&frame[0]) == 0 || sum[0] != bigEndian(&frame[16]) ||
          sum[1] != bigEndian(&frame[20])) {
        firstBad = index;
      }
    } else {
      // A header whose salts were hit: the frames carry the log's own.
      if (index == 0 && !salted) {
        salts[0] = bigEndian(&frame[8]);
        salts[1] = bigEndian(&frame[12]);
      }
      if ((salted || index == 0) && commit) {
        return (*firstBad < 0
                    ? std::string("the header of its log of writes")
                    : "frame " + std::to_string(*firstBad + 1) + " of its log of writes") +
               " is damaged, and frame " + std::to_string(index + 1) +
               " after it closes a committed write";
      }
    }
    ++index;
  }
  return std::nullopt;
}

}  // namespace

SqliteSettingsStore::SqliteSettingsStore(const std::filesystem::path& file,
                                         Diagnostics& diagnostics,
                                         std::chrono::milliseconds busyTimeout, Access access)
    : file_(file), access_(access), diagnostics_(diagnostics), busyTimeout_(busyTimeout) {
  std::string why;
  if (file.has_parent_path() && !createPrivateFolder(file.parent_path(), &why)) {
    const int error = errno;
    trouble_ =
        error == EACCES || error == EPERM || error == EROFS ? Trouble::noAccess : Trouble::notAFile;
    diagnostics.tellPlayer(
        trouble_ == Trouble::noAccess ? "notice_store_no_access" : "notice_store_not_a_folder",
        "The settings store " + file.string() + " cannot be opened (" + why +
            "); settings last only this run");
    return;
  }
  if (refuseWhatIsNotAStore(file)) return;
  const Opened opened = open(file, access);
  if (opened == Opened::ok && !sqlite3_db_readonly(db_, "main")) return;
  if (opened == Opened::ok) {
    // Opened, but only for reading (a file or disk the game may not write).
    close();
    trouble_ = Trouble::noAccess;
    if (readIntoMemory(file, "the file may not be written")) return;
    diagnostics.tellPlayer("notice_store_no_access",
                           "The settings store " + file.string() +
                               " may not be written nor read; settings last only this run");
    return;
  }
  const int systemError = db_ ? sqlite3_system_errno(db_) : 0;
  const std::string sqliteError = db_ ? sqlite3_errmsg(db_) : "out of memory";
  close();
  if (opened == Opened::busy) {
    // Another program holds the file: it is a database in use, not a broken
    // one, and is left as it is.
    trouble_ = Trouble::locked;
    diagnostics.tellPlayer("notice_store_locked",
                           "The settings store " + file.string() +
                               " is locked by another program; settings last only this run");
    return;
  }
  if (opened == Opened::notADatabase || opened == Opened::logDamaged) {
    // Not a database, or one whose log lost committed writes: keep its
    // bytes beside it and start afresh.
    if (moveAside()) {
      diagnostics.tellPlayer(
          "notice_store_set_aside",
          "The settings store " + file.string() +
              (opened == Opened::logDamaged ? " is damaged (" + logDamage_ + ")"
                                            : std::string(" could not be read")) +
              "; it was kept as " + setAside_->string());
      if (open(file, access) == Opened::ok) return;
    }
    close();
  }
  std::error_code error;
  if (std::filesystem::is_directory(file, error) || systemError == EISDIR ||
      systemError == ENOTDIR) {
    trouble_ = Trouble::notAFile;
  } else if (systemError == EACCES || systemError == EPERM || systemError == EROFS ||
             (::access(file.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))) {
    trouble_ = Trouble::noAccess;
    if (readIntoMemory(file, sqliteError)) return;
  } else {
    trouble_ = Trouble::other;
  }
  const char* notice = trouble_ == Trouble::notAFile   ? "notice_store_not_a_folder"
                       : trouble_ == Trouble::noAccess ? "notice_store_no_access"
                                                       : "notice_store_unavailable";
  diagnostics.tellPlayer(notice, "The settings store " + file.string() + " cannot be opened (" +
                                     sqliteError + "); settings last only this run");
}

bool SqliteSettingsStore::refuseWhatIsNotAStore(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return false;  // nothing there yet
  std::string what;
  if (S_ISLNK(info.st_mode)) {
    what = "is a symbolic link, which the game does not follow";
  } else if (S_ISREG(info.st_mode) && info.st_size > 0) {
    // The first bytes of every SQLite database; a store cut short keeps as
    // many of them as it kept.
    static constexpr std::string_view kHeader{"SQLite format 3\0", 16};
    std::array<char, kHeader.size()> head{};
    ssize_t got = -1;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
      got = ::read(fd, head.data(), head.size());
      ::close(fd);
    }
    if (got <= 0 || kHeader.substr(0, static_cast<std::size_t>(got)) !=
                        std::string_view(head.data(), static_cast<std::size_t>(got))) {
      what = got < 0 ? std::string("cannot be read (") + std::strerror(errno) + ")"
                     : "is not an SQLite database (nor empty)";
    }
  }
  if (what.empty()) return false;
  trouble_ = Trouble::foreign;
  diagnostics_.tellPlayer("notice_store_not_a_folder",
                          "The settings store " + file.string() + " " + what +
                              "; it is left as it is, and settings last only this run");
  return true;
}

bool SqliteSettingsStore::readIntoMemory(const std::filesystem::path& file,
                                         const std::string& why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  // Read-only; a disk that cannot take the log's index can still be read
  // whole as it stands, when no log of writes waits beside it.
  sqlite3* db = nullptr;
  bool opened = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW,
                                nullptr) == SQLITE_OK &&
                execute(db, "SELECT count(*) FROM settings");
  if (!opened && !std::filesystem::exists(file.string() + "-wal", error)) {
    sqlite3_close(db);
    db = nullptr;
    const std::string uri = "file:" + file.string() + "?immutable=1";
    opened = sqlite3_open_v2(uri.c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                             nullptr) == SQLITE_OK &&
             execute(db, "SELECT count(*) FROM settings");
  }
  bool read = opened && soundStructure(db);
  MemorySettingsStore copy;
  if (read) {
    sqlite3_stmt* rows = nullptr;
    read = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &rows, nullptr) ==
           SQLITE_OK;
    int result = SQLITE_DONE;
    while (read && (result = sqlite3_step(rows)) == SQLITE_ROW) {
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
      if (const auto value = columnValue(rows, 1)) copy.setValue(key ? key : "", *value);
    }
    read = read && result == SQLITE_DONE;
    sqlite3_finalize(rows);
    rows = nullptr;
    read = read && sqlite3_prepare_v2(db,
                                      "SELECT key, position, type, value FROM lists "
                                      "ORDER BY key, position",
                                      -1, &rows, nullptr) == SQLITE_OK;
    Batch items;
    std::string lastKey;
    std::int64_t expected = 0;
    while (read && (result = sqlite3_step(rows)) == SQLITE_ROW) {
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
      const std::string name = key ? key : "";
      if (name != lastKey) expected = 0;
      lastKey = name;
      // A gap in a list's positions is damage, as when it is read from the file.
      read = sqlite3_column_int64(rows, 1) == expected++;
      const auto value = columnValue(rows, 2);
      if (read && value) items.append(name, *value);
    }
    read = read && result == SQLITE_DONE;
    sqlite3_finalize(rows);
    if (read) copy.apply(items);
  }
  sqlite3_close(db);
  if (!read) return false;
  fallback_ = std::move(copy);
  readOnly_ = true;
  diagnostics_.tellPlayer("notice_store_no_access",
                          "The settings store " + file.string() + " cannot be written (" + why +
                              "); what it held was read, and this game's progress lasts only "
                              "this run");
  return true;
}

SqliteSettingsStore::~SqliteSettingsStore() {
  close();
}

SqliteSettingsStore::Opened SqliteSettingsStore::open(const std::filesystem::path& file,
                                                      Access access) {
  if (sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    return Opened::failed;
  }
  sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout_.count()));
  // A game's store stays locked while it runs; that also spares each save
  // the file locking and the shared index of a WAL others may read, about
  // half of a save's cost. Small pages (for new files; an existing one keeps
  // its own) make each save a few small frames in the log: the rows are
  // short, and a save rewrites whole pages. WAL with NORMAL sync: a
  // committed write is in the log before the call returns, so it survives
  // the process being killed at any moment.
  const bool ready =
      execute(db_, "PRAGMA page_size=1024") &&
      (access == Access::shared || execute(db_, "PRAGMA locking_mode=EXCLUSIVE")) &&
      execute(db_, "PRAGMA journal_mode=WAL") && execute(db_, "PRAGMA synchronous=NORMAL") &&
      execute(db_,
              "CREATE TABLE IF NOT EXISTS settings ("
              "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value BLOB)") &&
      execute(db_,
              "CREATE TABLE IF NOT EXISTS lists ("
              "key TEXT NOT NULL, position INTEGER NOT NULL, type INTEGER NOT NULL, value BLOB, "
              "PRIMARY KEY (key, position)) WITHOUT ROWID") &&
      execute(db_, "SELECT count(*) FROM settings") && execute(db_, "SELECT count(*) FROM lists");
  if (ready && !soundStructure(db_)) return keepAsFound(Opened::notADatabase);
  if (ready && access == Access::oneGame && logLostWrites(file)) return Opened::logDamaged;
  if (ready) {
    // The log is folded into the file while the game waits for its player
    // (maintain), never inside a save; a store several processes share
    // folds it as SQLite does by itself.
    if (access == Access::oneGame) {
      sqlite3_wal_hook(
          db_,
          [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteSettingsStore*>(self)->logPages_ = pages;
            return SQLITE_OK;
          },
          this);
      startLog();
    }
    return Opened::ok;
  }
  switch (sqlite3_errcode(db_)) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return keepAsFound(Opened::notADatabase);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Opened::busy;
    default:
      return Opened::failed;
  }
}

bool SqliteSettingsStore::moveAside() {
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  auto aside = file_;
  aside += ".broken-" + std::to_string(stamp);
  std::error_code error;
  std::filesystem::rename(file_, aside, error);
  if (error) return false;
  // The log and its index belong to the file: moved with it, they keep what
  // was in them readable beside it, and no fresh file ever takes them up.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    auto from = file_, to = aside;
    from += suffix;
    to += suffix;
    std::filesystem::rename(from, to, error);
  }
  setAside_ = aside;
  return true;
}

void SqliteSettingsStore::fileDamaged(const std::string& what) const {
  // Reads are const for callers; the store itself is not.
  auto& self = const_cast<SqliteSettingsStore&>(*this);
  const std::string why = db_ ? sqlite3_errmsg(db_) : "";
  self.keepAsFound(Opened::notADatabase);
  self.close();
  ++self.generation_;
  self.logPages_ = 0;
  if (self.moveAside() && self.open(file_, access_) == Opened::ok) {
    diagnostics_.tellPlayer("notice_store_set_aside",
                            "The settings store " + file_.string() + " is damaged (" + what +
                                (why.empty() ? "" : ": " + why) + "); it was kept as " +
                                setAside_->string() + " and a fresh one started");
    return;
  }
  self.close();
  self.trouble_ = Trouble::other;
  diagnostics_.tellPlayer("notice_store_unavailable",
                          "The settings store " + file_.string() + " is damaged (" + what +
                              ") and could not be replaced; settings last only this run");
}

bool SqliteSettingsStore::readOk(int result) const {
  switch (result) {
    case SQLITE_ROW:
    case SQLITE_DONE:
      return true;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
      return false;  // the file is not at fault
    default:
      fileDamaged("a read failed");
      return false;
  }
}

void SqliteSettingsStore::close() {
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

sqlite3_stmt* SqliteSettingsStore::statement(int which, const char* sql) const {
  if (statements_.empty()) statements_.assign(kSlots, nullptr);
  sqlite3_stmt*& s = statements_[static_cast<std::size_t>(which)];
  if (!s && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    s = nullptr;
  }
  if (s) sqlite3_clear_bindings(s);
  return s;
}

std::optional<SettingsStore::Value> SqliteSettingsStore::value(std::string_view key) const {
  if (!db_) return fallback_.value(key);
  sqlite3_stmt* select = statement(kSelectValue, "SELECT type, value FROM settings WHERE key = ?1");
  if (!select) return std::nullopt;
  bindKey(select, 1, key);
  std::optional<Value> out;
  const int result = sqlite3_step(select);
  if (result == SQLITE_ROW) out = columnValue(select, 0);
  sqlite3_reset(select);
  if (!readOk(result)) return std::nullopt;
  return out;
}

void SqliteSettingsStore::setValue(std::string_view key, const Value& value) {
  if (!db_) {
    fallback_.setValue(key, value);
    return;
  }
  Batch one;
  one.setValue(key, value);
  apply(one);  // autocommit: one committed transaction
}

void SqliteSettingsStore::remove(std::string_view key) {
  if (!db_) {
    fallback_.remove(key);
    return;
  }
  Batch one;
  one.remove(key);
  apply(one);
}

std::vector<SettingsStore::Value> SqliteSettingsStore::list(std::string_view key) const {
  if (!db_) return fallback_.list(key);
  sqlite3_stmt* select = statement(
      kSelectList, "SELECT type, value, position FROM lists WHERE key = ?1 ORDER BY position");
  if (!select) return {};
  bindKey(select, 1, key);
  std::vector<Value> out;
  int result = SQLITE_DONE;
  bool numbered = true;
  while ((result = sqlite3_step(select)) == SQLITE_ROW) {
    // Items are cut back by position: a list must be numbered 0 to n-1, or
    // cutting it would keep other items than the ones meant.
    numbered =
        numbered && sqlite3_column_int64(select, 2) == static_cast<sqlite3_int64>(out.size());
    // An item of a type this build does not know reads as empty data, so
    // that the positions of the others stay as they are.
    out.push_back(columnValue(select, 0).value_or(Value(Data())));
  }
  sqlite3_reset(select);
  if (!readOk(result)) return {};
  if (!numbered) {
    fileDamaged("the items of the list \"" + std::string(key) + "\" are not numbered in order");
    return {};
  }
  return out;
}

bool SqliteSettingsStore::applyChange(const Batch::Change& change) {
  sqlite3_stmt* s = nullptr;
  switch (change.kind) {
    case Batch::Kind::setValue:
      s = statement(kUpsertValue,
                    "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
      if (!s) return false;
      bindKey(s, 1, change.key);
      bindValue(s, 2, change.value);
      return runToEnd(s);
    case Batch::Kind::remove:
      s = statement(kDeleteValue, "DELETE FROM settings WHERE key = ?1");
      if (!s) return false;
      bindKey(s, 1, change.key);
      return runToEnd(s);
    case Batch::Kind::append:
      // The end of the list is found through the key's index: the cost does
      // not grow with the list.
      s = statement(kAppendItem,
                    "INSERT INTO lists (key, position, type, value) "
                    "SELECT ?1, coalesce(max(position) + 1, 0), ?2, ?3 FROM lists WHERE key = ?1");
      if (!s) return false;
      bindKey(s, 1, change.key);
      bindValue(s, 2, change.value);
      return runToEnd(s);
    case Batch::Kind::truncate:
      s = statement(kTruncateList, "DELETE FROM lists WHERE key = ?1 AND position >= ?2");
      if (!s) return false;
      bindKey(s, 1, change.key);
      sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(change.size));
      return runToEnd(s);
  }
  return false;
}

bool SqliteSettingsStore::apply(const Batch& batch) {
  if (!db_) return fallback_.apply(batch);
  if (batch.empty()) return true;
  // The first failure is the one to tell: a rollback after it says nothing.
  int failure = SQLITE_OK;
  const auto run = [&](bool ok) {
    if (!ok && failure == SQLITE_OK) {
      failure = sqlite3_errcode(db_);
      lastError_ = sqlite3_errmsg(db_);
    }
    return ok;
  };
  if (batch.changes().size() == 1) {
    run(applyChange(batch.changes().front()));
  } else if (run(runToEnd(statement(kBegin, "BEGIN IMMEDIATE")))) {
    // IMMEDIATE takes the write lock at once, so the batch never has to give
    // way halfway to another writer.
    bool ok = true;
    for (const auto& change : batch.changes()) {
      if (!(ok = run(applyChange(change)))) break;
    }
    if (!ok || !run(runToEnd(statement(kCommit, "COMMIT")))) {
      runToEnd(statement(kRollback, "ROLLBACK"));
    }
  }
  if (failure != SQLITE_OK) {
    if (failure == SQLITE_CORRUPT || failure == SQLITE_NOTADB) fileDamaged("a write failed");
    return false;
  }
  lastError_.clear();
  if (logPages_ > kLogPagesLimit) checkpoint();
  return true;
}

bool SqliteSettingsStore::logLostWrites(const std::filesystem::path& file) {
  // The store holds the file's lock from here on, and SQLite has only read
  // the log so far: it is as it was found.
  sqlite3_stmt* size = nullptr;
  std::uint32_t pageSize = 0;
  if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &size, nullptr) == SQLITE_OK &&
      sqlite3_step(size) == SQLITE_ROW) {
    pageSize = static_cast<std::uint32_t>(sqlite3_column_int(size, 0));
  }
  sqlite3_finalize(size);
  auto log = file;
  log += "-wal";
  const auto damage = lostCommittedWrites(log, pageSize);
  if (!damage) return false;
  logDamage_ = *damage;
  keepAsFound(Opened::logDamaged);
  return true;
}

SqliteSettingsStore::Opened SqliteSettingsStore::keepAsFound(Opened opened) {
  // Closing would fold what SQLite can read of the log into a file about to
  // be set aside, and delete the log: both are kept as they are.
  if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return opened;
}

void SqliteSettingsStore::startLog() {
  // The first write to an empty log writes the log's header and waits for
  // the disk to keep it. Done here, while nobody waits on the game, no save
  // ever waits on the disk. Setting the file's user version to what it is
  // rewrites one page and changes nothing.
  if (!db_ || logPages_ > 0) return;
  sqlite3_stmt* read = nullptr;
  int version = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &read, nullptr) == SQLITE_OK &&
      sqlite3_step(read) == SQLITE_ROW) {
    version = sqlite3_column_int(read, 0);
  }
  sqlite3_finalize(read);
  if (version >= 0) execute(db_, ("PRAGMA user_version = " + std::to_string(version)).c_str());
  startedLogPages_ = logPages_;
}

void SqliteSettingsStore::checkpoint() {
  if (!db_) return;
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  logPages_ = 0;
  if (access_ == Access::oneGame) startLog();
}

void SqliteSettingsStore::maintain() {
  // A store several processes share folds its log as SQLite does by itself.
  if (access_ != Access::oneGame) return;
  // Whatever was written since the log was last started is folded in.
  if (logPages_ > startedLogPages_ || logPages_ == 0) checkpoint();
}

}  // namespace korvale
