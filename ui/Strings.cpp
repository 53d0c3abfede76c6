/*
 * Looks up each key in the Localization, converting between QString and std::string in both
 * directions.
 */
#include "ui/Strings.h"

#include "app/Localization.h"

namespace korvale {

QString Strings::text(const QString& key) const {
  return QString::fromStdString(localization_.localizedString(key.toStdString()));
}

QString Strings::upper(const QString& key) const {
  return QString::fromStdString(localization_.localizedUpper(key.toStdString()));
}

}  // namespace korvale
