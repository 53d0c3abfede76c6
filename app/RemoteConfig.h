#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/RemoteConfigSource.h"
#include "platform/SettingsStore.h"
#include "platform/Json.h"

namespace korvale {

// The remote configuration: a JSON object of values fetched from a source,
// cached in the settings store for an hour, and made active after each
// successful fetch. Active values are kept in the store too, so a failed
// fetch on a later run still has the last ones; before any, every key reads
// as absent (false, empty text).
class RemoteConfig {
 public:
  static constexpr std::string_view kDuskwaterPromo = "duskwater_promo";
  static constexpr std::string_view kDuskwaterPromoMessage = "duskwater_promo_message";
  static constexpr std::string_view kDuskwaterPromoMessageMenu = "duskwater_promo_message_menu";

  static constexpr double kCacheExpiration = 3600;  // seconds
  // Far above what three short texts need; anything larger is not ours.
  static constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

  static constexpr std::string_view kFetchedKey = "remoteConfig.fetched";
  static constexpr std::string_view kFetchTimeKey = "remoteConfig.fetchTime";
  static constexpr std::string_view kFetchedFromKey = "remoteConfig.fetchedFrom";
  static constexpr std::string_view kActiveKey = "remoteConfig.active";
  // Where the window fetches from, as text (the command line can override it).
  static constexpr std::string_view kAddressKey = "remoteConfigURL";

  RemoteConfig(RemoteConfigSource& source, SettingsStore& store, const Clock& clock,
               EventLoop& loop, std::function<void(std::string)> diagnostics);
  ~RemoteConfig();
  RemoteConfig(const RemoteConfig&) = delete;
  RemoteConfig& operator=(const RemoteConfig&) = delete;

  // Fetches the values, or takes the cached ones when they are younger than
  // an hour and came from the source's address; activates them when that worked; then, in every
  // case, calls `completion` (on the main loop, never before this returns). A failed or rejected
  // fetch leaves the active values as they were.
  void fetchAndActivate(std::function<void()> completion);

  // The active value of a key; false or empty text when it is absent or of
  // another type.
  bool boolValue(std::string_view key) const;
  std::string stringValue(std::string_view key) const;

  // Checks a document: a JSON object of at most kMaxDocumentBytes whose known
  // keys have their types. Nothing, with the reason, when it is not one.
  static std::optional<json::Value> validate(std::string_view body, std::string& error);

 private:
  void finishFetch(RemoteConfigSource::Result result);
  void activate(const std::string& body);
  void diagnose(const std::string& line) const;

  RemoteConfigSource& source_;
  SettingsStore& store_;
  const Clock& clock_;
  EventLoop& loop_;
  std::function<void(std::string)> diagnostics_;
  std::optional<json::Value> active_;
  // Lets a completion that arrives after this object is gone do nothing.
  std::shared_ptr<RemoteConfig*> self_;
};

}  // namespace korvale
