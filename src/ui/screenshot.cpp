#include "ui/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include "ui/platform_services.h"
#include "ui/program_state.h"
#include "ui/qt_paths.h"
#include "util/paths.h"

namespace orvilex {

namespace {

const std::string kImagePrefix = "davezo_";

void RemoveAll(std::string& text, const std::string& what) {
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p)) {
    text.erase(p, what.size());
  }
}

// The same file written two ways ("a//b", "a/./b").
bool SamePath(const QString& a, const QString& b) {
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// Hides a control for the picture and puts back the visibility it had.
class HiddenWhileCapturing {
 public:
  explicit HiddenWhileCapturing(QWidget* widget)
      : widget_(widget), wasHidden_(widget == nullptr || widget->isHidden()) {
    if (widget_ != nullptr) widget_->hide();
  }
  void Restore() {
    if (widget_ != nullptr && !wasHidden_) widget_->show();
    widget_ = nullptr;
  }
  ~HiddenWhileCapturing() { Restore(); }
  HiddenWhileCapturing(const HiddenWhileCapturing&) = delete;
  HiddenWhileCapturing& operator=(const HiddenWhileCapturing&) = delete;

 private:
  QPointer<QWidget> widget_;  // may go while the event loop runs
  bool wasHidden_;
};

// Keeps the keyboard focus off the controls hidden for the picture. Hiding
// the focused one would hand the focus on to the next control, and a line
// edit that gets it that way selects all its text, so the picture would
// show a selection. The client area itself takes the focus meanwhile (it
// draws no frame), and the control that had it gets it back afterwards.
class FocusKeptWhileCapturing {
 public:
  FocusKeptWhileCapturing(QWidget* clientArea, std::initializer_list<QWidget*> hidden) {
    QWidget* focus = QApplication::focusWidget();
    if (clientArea == nullptr || focus == nullptr) return;
    for (QWidget* widget : hidden) {
      if (widget != nullptr && (focus == widget || widget->isAncestorOf(focus))) {
        had_ = focus;
        clientArea->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
  }
  ~FocusKeptWhileCapturing() {
    if (had_ != nullptr && had_->isVisible()) had_->setFocus(Qt::OtherFocusReason);
  }
  FocusKeptWhileCapturing(const FocusKeptWhileCapturing&) = delete;
  FocusKeptWhileCapturing& operator=(const FocusKeptWhileCapturing&) = delete;

 private:
  QPointer<QWidget> had_;  // may go while the event loop runs
};

// Writes the image as BMP to a temporary file beside the target and renames
// it over the target, so an existing file is replaced whole or not at all.
bool SaveBmp(const QImage& image, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!image.save(&file, "BMP")) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

QString ScreenshotImagePath(const std::string& imageDirectory,
                            const std::string& currentInputPath) {
  std::string name = FileNameOf(currentInputPath);
  RemoveAll(name, kImagePrefix);
  const std::string stem = NameBeforeLastDot(name);

  const QString log = PathText(currentInputPath);
  QString path = PathText(imageDirectory + kImagePrefix + stem + ".bmp");
  if (!log.isEmpty() && (SamePath(path, log) || SamePath(ScreenshotPngPath(path), log))) {
    // The log itself is a "davezo_" image in the image directory: a different
    // stem keeps both the BMP and the converter's PNG off it.
    path = PathText(imageDirectory + kImagePrefix + stem + "_1.bmp");
  }
  return path;
}

QString ScreenshotPngPath(const QString& imagePath) {
  if (!imagePath.endsWith(QLatin1String(".bmp"))) return imagePath + QLatin1String(".png");
  return imagePath.left(imagePath.size() - 4) + QLatin1String(".png");
}

QString ConverterProgram() { return QStringLiteral("nconvert"); }

QStringList ConverterArguments(const QString& imagePath) {
  return {QStringLiteral("-out"),
          QStringLiteral("png"),
          QStringLiteral("-transpcolor"),
          QStringLiteral("240"),
          QStringLiteral("240"),
          QStringLiteral("240"),
          QStringLiteral("-colors"),
          QStringLiteral("256"),
          QStringLiteral("-quiet"),
          QStringLiteral("-D"),
          imagePath};
}

ScreenshotResult TakeScreenshot(QWidget* clientArea, QWidget* check1, QWidget* command1,
                                const std::function<void(const QString&)>& setStatus,
                                PlatformServices& services, const ProgramState& state) {
  const auto report = [&setStatus](const QString& text) {
    if (setStatus) setStatus(text);
  };
  ScreenshotResult result;
  result.ImagePath = ScreenshotImagePath(state.ImageDirectory, state.CurrentInputPath);
  if (clientArea == nullptr) return result;

  const QPointer<QWidget> area(clientArea);
  QImage picture;
  {
    // Declared first, so it gives the focus back once both are shown again.
    FocusKeptWhileCapturing keepFocus(clientArea, {check1, command1});
    HiddenWhileCapturing hideCheck(check1);
    HiddenWhileCapturing hideCommand(command1);
    services.Yield();
    if (area.isNull()) return result;  // the window went while it repainted
    // A plain copy of the client area at its size in pixels.
    picture = clientArea->grab(QRect(QPoint(0, 0), clientArea->size()))
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32);
    result.Saved = !picture.isNull() && SaveBmp(picture, result.ImagePath);
    report(result.ImagePath +
           (result.Saved ? QLatin1String(" saved") : QLatin1String(" could not be saved")));
  }  // the two controls are shown again here
  if (!result.Saved) return result;

  // Converted and saved once the converter has ended well and the PNG is there.
  const QString png = ScreenshotPngPath(result.ImagePath);
  const std::function<void(const QString&)> reportLater = setStatus;
  result.ConverterStarted = services.StartDetached(
      ConverterProgram(), ConverterArguments(result.ImagePath),
      [area, png, reportLater](bool succeeded) {
        if (area.isNull() || !reportLater) return;  // the window is gone
        const bool converted = succeeded && QFileInfo(png).isFile();
        reportLater(png + (converted ? QLatin1String(" converted and saved")
                                     : QLatin1String(" could not be converted")));
      });
  if (!result.ConverterStarted) {
    services.ShowMessage(area.isNull() ? nullptr : area->window(),
                         QStringLiteral("nconvert.exe not found"), QStringLiteral("Error"),
                         MessageIcon::Information);
  }
  return result;
}

}  // namespace orvilex
