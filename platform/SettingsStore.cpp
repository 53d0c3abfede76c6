/*
 * Reads stored values as booleans, integers or doubles, whatever type they were stored as. It also
 * keeps an in-memory store whose values and lists sit in two separate maps, so one key can hold
 * both. apply runs a batch's changes in order and always returns true.
 */
#include "platform/SettingsStore.h"

namespace korvale {
namespace {
// Numbers read across types, as a store of loosely typed values does.
template <typename T>
T numeric(const std::optional<SettingsStore::Value>& value) {
  if (!value) return T{};
  // true reads as 1 and false as 0, and an integer 0 reads as false.
  if (const auto* b = std::get_if<bool>(&*value)) return static_cast<T>(*b);
  if (const auto* i = std::get_if<std::int64_t>(&*value)) return static_cast<T>(*i);
  if (const auto* d = std::get_if<double>(&*value)) {
    if constexpr (std::is_same_v<T, bool>) {
      // A double reads as true when it is non-zero, so 0.5 gives true.
      return *d != 0;
    } else if constexpr (std::is_integral_v<T>) {
      // Out-of-range doubles would be undefined to convert.
      if (!(*d >= -9.2e18 && *d <= 9.2e18)) return T{};
      // The conversion truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The bound check above
      // also fails for NaN, which therefore reads as 0.
      return static_cast<T>(*d);
    } else {
      return static_cast<T>(*d);
    }
  }
  // A data value reads as false or 0.
  return T{};
}
}  // namespace

bool SettingsStore::boolValue(std::string_view key) const { return numeric<bool>(value(key)); }
std::int64_t SettingsStore::intValue(std::string_view key) const {
  return numeric<std::int64_t>(value(key));
}
double SettingsStore::doubleValue(std::string_view key) const { return numeric<double>(value(key)); }

std::optional<SettingsStore::Data> SettingsStore::data(std::string_view key) const {
  const auto v = value(key);
  if (!v) return std::nullopt;
  // A number stored at this key gives nothing rather than text.
  if (const auto* d = std::get_if<Data>(&*v)) return *d;
  return std::nullopt;
}

std::optional<SettingsStore::Value> MemorySettingsStore::value(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemorySettingsStore::setValue(std::string_view key, const Value& value) {
  values_.insert_or_assign(std::string(key), value);
}

void MemorySettingsStore::remove(std::string_view key) {
  const auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::vector<SettingsStore::Value> MemorySettingsStore::list(std::string_view key) const {
  const auto it = lists_.find(key);
  if (it == lists_.end()) return {};
  return it->second;
}

bool MemorySettingsStore::apply(const Batch& batch) {
  for (const auto& change : batch.changes()) {
    switch (change.kind) {
      case Batch::Kind::setValue:
        setValue(change.key, change.value);
        break;
      case Batch::Kind::remove:
        remove(change.key);
        break;
      case Batch::Kind::append:
        // operator[] creates the list on its first append.
        lists_[change.key].push_back(change.value);
        break;
      case Batch::Kind::truncate: {
        const auto it = lists_.find(change.key);
        if (it == lists_.end()) break;
        // A size at or above the list's length keeps it whole. A list cut to nothing is erased, so
        // listKeys shows only lists that hold items.
        if (change.size < it->second.size()) it->second.resize(change.size);
        if (it->second.empty()) lists_.erase(it);
        break;
      }
    }
  }
  return true;
}

std::vector<std::string> MemorySettingsStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

std::vector<std::string> MemorySettingsStore::listKeys() const {
  std::vector<std::string> out;
  for (const auto& [key, items] : lists_) out.push_back(key);
  return out;
}

}  // namespace korvale
