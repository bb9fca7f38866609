#pragma once
// The About window: title, version and date, credits, the project's
// addresses, the program's picture and the warranty disclaimer. It has no
// commands; the user closes it with its close box.

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>

class QGroupBox;
class QLabel;

namespace orvilex {

class Info : public QDialog {
  Q_OBJECT

 public:
  explicit Info(QWidget* parent = nullptr);

  // The version label's text: "Version ", the version, four blanks and the
  // release date in brackets.
  static QString VersionText();
  // The disclaimer paragraph, in capitals.
  static QString DisclaimerText();

 private:
  QLabel* titleLabel;       // "Orvilex", 13.5 pt
  QLabel* creditLabel;      // who wrote the program
  QLabel* rightsLabel;      // the rights notice
  QLabel* callSignLabel;    // "Varnok", bold
  QGroupBox* versionFrame;  // frame around the version label
  QLabel* versionLabel;     // version and date, centred in the frame
  QLabel* homepageCaption;  // "Homepage:"
  QLabel* homepageAddress;  // looks like a link, does nothing
  QLabel* mailCaption;      // "e-mail:"
  QLabel* mailAddress;      // looks like a link, does nothing
  QLabel* pictureLabel;     // the program's picture, 200 x 200 px
  QLabel* disclaimerLabel;  // the warranty disclaimer, Arial 8.25 pt grey
};

// The program's picture, size x size pixels: a satellite with a dish sending
// telemetry down to the Earth, and a KISS frame. Drawn from the one picture
// the program has, resources/orvilex.svg (also its installed icon).
QImage ProgramPicture(int size);
// The same picture as the window icon, in the usual icon sizes.
QIcon ProgramIcon();

// Shows the About window of owner without blocking it: the one that is
// already there, or a new one on first use; centred on the screen whenever
// it comes up.
Info* ShowInfoWindow(QWidget* owner);

}  // namespace orvilex
