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
class SettingsStore {
 public:
  using Data = std::string;  // bytes
  using Value = std::variant<bool, std::int64_t, double, Data>;

  virtual ~SettingsStore() = default;
  virtual std::optional<Value> value(std::string_view key) const = 0;
  virtual void setValue(std::string_view key, const Value& value) = 0;
  virtual void remove(std::string_view key) = 0;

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
  std::vector<std::string> keys() const;

 private:
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace korvale
