#pragma once
// The screenshot command behind the "S" button: a picture of the main
// window's client area saved as a BMP in the image directory, then handed to
// the external converter nconvert, which turns it into a PNG and deletes the
// BMP.

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace orvilex {

class PlatformServices;
struct ProgramState;

// The BMP path of a screenshot: imageDirectory, "davezo_", the file name of
// the log (the part after its last '/') with every "davezo_" removed and its
// extension (from its last '.') replaced by ".bmp" — appended when the name
// has no '.'. Before any load (empty log path) this is "davezo_.bmp" in the
// image directory. Only the image name is changed, never the log path.
// Should the BMP or the PNG the converter makes of it be the log itself, the
// name gets "_1" before its extension, so a screenshot never overwrites the
// log. Both paths are byte strings in the local 8-bit file-name encoding.
QString ScreenshotImagePath(const std::string& imageDirectory, const std::string& currentInputPath);

// The PNG the converter makes of an image path: ".bmp" at its end becomes ".png".
QString ScreenshotPngPath(const QString& imagePath);

// The converter's program name and its arguments for one image; the image
// path is always one single argument.
QString ConverterProgram();
QStringList ConverterArguments(const QString& imagePath);

struct ScreenshotResult {
  QString ImagePath;              // the BMP that was (or should have been) written
  bool Saved = false;             // the BMP was written
  bool ConverterStarted = false;  // nconvert was started on it
};

// Runs the screenshot command: hides check1 and command1, lets the window
// repaint, copies clientArea (the window's client area, menu bar excluded)
// into an image of its size in pixels and saves it as a BMP, replacing a file
// of that name without ever leaving a half-written one. Reports
// "<path> saved", shows the two controls again and starts the converter
// without waiting for it. When it has ended with status 0 and the PNG is
// there the status line says "<png path> converted and saved", otherwise
// "<png path> could not be converted"; when the converter cannot be
// started a message box "nconvert.exe not found" appears and the BMP stays.
// A BMP that cannot be written is reported as "<path> could not be saved",
// the controls come back and the converter is not started.
ScreenshotResult TakeScreenshot(QWidget* clientArea, QWidget* check1, QWidget* command1,
                                const std::function<void(const QString&)>& setStatus,
                                PlatformServices& services, const ProgramState& state);

}  // namespace orvilex
