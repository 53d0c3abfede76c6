#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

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
  Q_PROPERTY(QColor popupText MEMBER popupText CONSTANT)
  Q_PROPERTY(QColor popupLine MEMBER popupLine CONSTANT)
  Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
  Q_PROPERTY(QColor menuRow MEMBER menuRow CONSTANT)
  Q_PROPERTY(QColor switchOff MEMBER switchOff CONSTANT)
  Q_PROPERTY(QColor focusRing MEMBER focusRing CONSTANT)
  Q_PROPERTY(QColor focusRingOnLight MEMBER focusRingOnLight CONSTANT)
  // The player's text size, a factor of the sizes below; the window binds it
  // to the setting.
  Q_PROPERTY(double textScale MEMBER textScale NOTIFY textScaleChanged)
  Q_PROPERTY(int popupFontSize READ popupFontSize NOTIFY textScaleChanged)
  Q_PROPERTY(int fontSize READ fontSize NOTIFY textScaleChanged)
  Q_PROPERTY(int smallFontSize READ smallFontSize NOTIFY textScaleChanged)
  Q_PROPERTY(int titleFontSize READ titleFontSize NOTIFY textScaleChanged)
  // Whether moves, bounces and zooms become plain fades; bound like textScale.
  Q_PROPERTY(bool reduceMotion MEMBER reduceMotion NOTIFY reduceMotionChanged)

 public:
  using QObject::QObject;

  QColor background{0x11, 0x1a, 0x25};
  QColor navigation{0x0b, 0x11, 0x19};
  QColor hairline{0x34, 0x49, 0x5f};
  QColor text{0xf2, 0xf6, 0xfa};
  QColor dimText{0x8f, 0xa3, 0xb5};
  QColor playerText{0x0e, 0x1a, 0x14};
  QColor writerText{0xbf, 0xd3, 0xe6};
  QColor endText{0xff, 0xd9, 0x8a};
  // Popups are light cards over a dimmed window, which suits their slate
  // titles and teal buttons.
  QColor popupBackground{0xf4, 0xf6, 0xf8};
  QColor popupText{0x1d, 0x2a, 0x35};
  QColor popupLine{0xd9, 0xdf, 0xe5};
  QColor scrim{0, 0, 0, 0x99};
  QColor menuRow{0x18, 0x23, 0x30};
  QColor switchOff{0x3a, 0x47, 0x55};
  // Bright enough to stand out against the night blue and the light popups.
  QColor focusRing{0x4d, 0xb8, 0xff};
  QColor focusRingOnLight{0x0b, 0x4f, 0x9c};
  double textScale = 1;
  bool reduceMotion = false;

  int popupFontSize() const { return scaled(15); }
  int fontSize() const { return scaled(16); }
  int smallFontSize() const { return scaled(13); }
  int titleFontSize() const { return scaled(17); }

 signals:
  void textScaleChanged();
  void reduceMotionChanged();

 private:
  int scaled(int size) const { return static_cast<int>(size * textScale + 0.5); }
};

}  // namespace korvale
