#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace korvale {

class Localization;

// Every text of the window outside the story, in the game's language. QML
// reaches it through the controller's `strings` property, which is notified
// when the language changes, so every binding that reads a text here is
// evaluated again and the whole window follows the new language at once.
class Strings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The chat controller owns the strings.")

 public:
  explicit Strings(Localization& localization, QObject* parent = nullptr)
      : QObject(parent), localization_(localization) {}

  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE QString upper(const QString& key) const;

 private:
  Localization& localization_;
};

}  // namespace korvale
