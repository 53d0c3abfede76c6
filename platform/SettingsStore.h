#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvale {

// The key-value store that keeps everything the game remembers between runs.
// Absent keys read as false / 0 / nothing. A write that returned is kept.
//
// Beside its values the store keeps lists: items in order under a key of
// their own (a list and a value may share a key), which grow at their end
// and are cut back from their end, so that keeping a long list costs only
// what changes. Changes gathered in a Batch are kept together or not at all.
class SettingsStore {
 public:
  using Data = std::string;  // bytes
  using Value = std::variant<bool, std::int64_t, double, Data>;

  // Changes to apply in one go, in the order given.
  class Batch {
   public:
    enum class Kind { setValue, remove, append, truncate };
    struct Change {
      Kind kind;
      std::string key;
      Value value;           // setValue, append
      std::size_t size = 0;  // truncate: the number of items kept
    };

    void setValue(std::string_view key, Value value) {
      changes_.push_back({Kind::setValue, std::string(key), std::move(value)});
    }
    void remove(std::string_view key) { changes_.push_back({Kind::remove, std::string(key), {}}); }
    // Adds an item at the end of the list.
    void append(std::string_view list, Value item) {
      changes_.push_back({Kind::append, std::string(list), std::move(item)});
    }
    // Keeps the first `size` items of the list and drops the rest.
    void truncate(std::string_view list, std::size_t size) {
      changes_.push_back({Kind::truncate, std::string(list), {}, size});
    }
    bool empty() const { return changes_.empty(); }
    const std::vector<Change>& changes() const { return changes_; }

   private:
    std::vector<Change> changes_;
  };

  virtual ~SettingsStore() = default;
  virtual std::optional<Value> value(std::string_view key) const = 0;
  virtual void setValue(std::string_view key, const Value& value) = 0;
  virtual void remove(std::string_view key) = 0;
  // The items of a list, in order; an absent list is empty.
  virtual std::vector<Value> list(std::string_view key) const = 0;
  // Applies every change of the batch, or none: false when nothing could be
  // written (the store is then as it was before the call).
  virtual bool apply(const Batch& batch) = 0;

  // Why the last write failed, for the log; empty when nothing is known.
  virtual std::string lastError() const { return {}; }
  // Changes each time the store found its file damaged, set it aside and
  // started afresh: whatever a caller remembers of its contents is gone.
  virtual std::uint64_t generation() const { return 0; }
  // Work that keeps later writes quick but must never delay one (folding
  // the log of writes into the file). Called while the game waits for the
  // player.
  virtual void maintain() {}

  bool boolValue(std::string_view key) const;
  std::int64_t intValue(std::string_view key) const;
  double doubleValue(std::string_view key) const;
  // The value when it is a data value.
  std::optional<Data> data(std::string_view key) const;

  void setBool(std::string_view key, bool v) { setValue(key, Value(v)); }
  void setInt(std::string_view key, std::int64_t v) { setValue(key, Value(v)); }
  void setDouble(std::string_view key, double v) { setValue(key, Value(v)); }
  void setData(std::string_view key, Data v) { setValue(key, Value(std::move(v))); }
};

// A store that lives as long as the process: for tests and throwaway runs.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<Value> value(std::string_view key) const override;
  void setValue(std::string_view key, const Value& value) override;
  void remove(std::string_view key) override;
  std::vector<Value> list(std::string_view key) const override;
  bool apply(const Batch& batch) override;
  std::vector<std::string> keys() const;
  // The keys of the lists that hold items.
  std::vector<std::string> listKeys() const;

 private:
  std::map<std::string, Value, std::less<>> values_;
  std::map<std::string, std::vector<Value>, std::less<>> lists_;
};

}  // namespace korvale
