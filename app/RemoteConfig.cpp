/*
 * Keeps the remote values as a validated JSON document in active_, loaded from the settings store
 * at construction and replaced only by a document that passes validate. fetchAndActivate either
 * reuses the cached body or asks the source; finishFetch stores a good fetched body with its time
 * and address, and activate makes a body active and saves it under kActiveKey for the next run.
 * Callbacks hold a weak pointer to self_, so a reply that comes after destruction is dropped.
 */
#include "app/RemoteConfig.h"

#include <array>
#include <utility>

namespace korvale {
namespace {

enum class Kind { boolean, string };
struct KnownKey {
  std::string_view key;
  Kind kind;
};
// Only these keys are type-checked: other keys pass validate untouched, and a known key may be
// absent.
constexpr std::array<KnownKey, 3> kKnownKeys = {{
    {RemoteConfig::kDuskwaterPromo, Kind::boolean},
    {RemoteConfig::kDuskwaterPromoMessage, Kind::string},
    {RemoteConfig::kDuskwaterPromoMessageMenu, Kind::string},
}};

// Null for a missing document, a document that is not an object, or an absent key; boolValue and
// stringValue turn null into false and empty text.
const json::Value* lookup(const std::optional<json::Value>& document, std::string_view key) {
  if (!document) return nullptr;
  const auto* object = document->object();
  if (!object) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

}  // namespace

RemoteConfig::RemoteConfig(RemoteConfigSource& source, SettingsStore& store, const Clock& clock,
                           EventLoop& loop, std::function<void(std::string)> diagnostics)
    : source_(source),
      store_(store),
      clock_(clock),
      loop_(loop),
      diagnostics_(std::move(diagnostics)),
      self_(std::make_shared<RemoteConfig*>(this)) {
  // A saved document is validated again before use; an unusable one leaves active_ empty and is
  // reported.
  if (const auto saved = store_.data(kActiveKey)) {
    std::string error;
    active_ = validate(*saved, error);
    if (!active_) diagnose("Remote configuration: the saved values are unusable (" + error + ")");
  }
}

RemoteConfig::~RemoteConfig() = default;

std::optional<json::Value> RemoteConfig::validate(std::string_view body, std::string& error) {
  if (body.size() > kMaxDocumentBytes) {
    error = "the document has " + std::to_string(body.size()) + " bytes, more than " +
            std::to_string(kMaxDocumentBytes);
    return std::nullopt;
  }
  auto document = json::parse(body);
  if (!document || !document->object()) {
    error = "the document is not a JSON object";
    return std::nullopt;
  }
  for (const auto& known : kKnownKeys) {
    const auto* value = lookup(document, known.key);
    if (!value) continue;
    const bool fits =
        known.kind == Kind::boolean ? value->boolean() != nullptr : value->string() != nullptr;
    if (!fits) {
      error = "\"" + std::string(known.key) + "\" should be a " +
              (known.kind == Kind::boolean ? "boolean" : "string");
      return std::nullopt;
    }
  }
  return document;
}

void RemoteConfig::fetchAndActivate(std::function<void()> completion) {
  std::weak_ptr<RemoteConfig*> alive = self_;
  const auto cached = store_.data(kFetchedKey);
  const double age = clock_.now() - store_.doubleValue(kFetchTimeKey);
  const bool sameAddress = store_.data(kFetchedFromKey).value_or("") == source_.address();
  // Example: a body fetched at 1000 s, read at 4000 s, has age 3000, under 3600, so the cache
  // serves. A negative age, from a clock set back, forces a fetch, as does a cache saved from
  // another address.
  if (cached && sameAddress && age >= 0 && age < kCacheExpiration) {
    // Fresh enough: no request; the answer still comes on the main loop.
    loop_.post([alive, body = *cached, completion = std::move(completion)] {
      const auto self = alive.lock();
      if (!self) return;
      (*self)->activate(body);
      if (completion) completion();
    });
    return;
  }
  source_.fetch([alive, completion = std::move(completion)](RemoteConfigSource::Result result) {
    const auto self = alive.lock();
    if (!self) return;
    (*self)->finishFetch(std::move(result));
    if (completion) completion();
  });
}

void RemoteConfig::finishFetch(RemoteConfigSource::Result result) {
  if (!result.body) {
    diagnose("Remote configuration: the fetch failed (" + result.error + ")");
    return;
  }
  std::string error;
  if (!validate(*result.body, error)) {
    diagnose("Remote configuration: the fetched document was rejected (" + error + ")");
    return;
  }
  // Cache, fetch time and address are written only for a valid body, so a failed fetch keeps the
  // older cache.
  store_.setData(kFetchedKey, *result.body);
  store_.setDouble(kFetchTimeKey, clock_.now());
  store_.setData(kFetchedFromKey, source_.address());
  activate(*result.body);
}

void RemoteConfig::activate(const std::string& body) {
  std::string error;
  auto document = validate(body, error);
  if (!document) {
    diagnose("Remote configuration: the cached document was rejected (" + error + ")");
    return;
  }
  active_ = std::move(document);
  // The raw body is saved, not the parsed value; the constructor parses and validates it again.
  store_.setData(kActiveKey, body);
}

bool RemoteConfig::boolValue(std::string_view key) const {
  const auto* value = lookup(active_, key);
  const bool* b = value ? value->boolean() : nullptr;
  // A key that is absent or holds something other than a boolean reads as false.
  return b && *b;
}

std::string RemoteConfig::stringValue(std::string_view key) const {
  const auto* value = lookup(active_, key);
  const std::string* s = value ? value->string() : nullptr;
  return s ? *s : std::string();
}

void RemoteConfig::diagnose(const std::string& line) const {
  if (diagnostics_) diagnostics_(line);
}

}  // namespace korvale
