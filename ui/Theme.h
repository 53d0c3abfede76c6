#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace korvale {

// The game's colours and sizes, named once: a dark night-blue look with
// snow-white text and a warm accent.
class Theme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor navigation MEMBER navigation CONSTANT)
  Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)
  Q_PROPERTY(QColor text MEMBER text CONSTANT)
  Q_PROPERTY(QColor dimText MEMBER dimText CONSTANT)
  Q_PROPERTY(QColor playerText MEMBER playerText CONSTANT)
  Q_PROPERTY(QColor writerText MEMBER writerText CONSTANT)
  Q_PROPERTY(QColor endText MEMBER endText CONSTANT)
  Q_PROPERTY(QColor popupBackground MEMBER popupBackground CONSTANT)
  Q_PROPERTY(int fontSize MEMBER fontSize CONSTANT)
  Q_PROPERTY(int smallFontSize MEMBER smallFontSize CONSTANT)

 public:
  using QObject::QObject;

  QColor background{0x10, 0x16, 0x1d};
  QColor navigation{0x17, 0x21, 0x2b};
  QColor hairline{0x2c, 0x3a, 0x48};
  QColor text{0xee, 0xf3, 0xf7};
  QColor dimText{0x9f, 0xb1, 0xc1};
  QColor playerText{0x0e, 0x1a, 0x14};
  QColor writerText{0xb7, 0xc7, 0xd6};
  QColor endText{0xff, 0xd9, 0x8a};
  QColor popupBackground{0x1d, 0x28, 0x33};
  int fontSize = 16;
  int smallFontSize = 13;
};

}  // namespace korvale
