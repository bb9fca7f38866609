#pragma once
// File paths between the core and Qt. The core holds a path as the bytes the
// file system uses (the local 8-bit file-name encoding); the window shows
// and hands on QStrings. Every conversion goes through these two, so a name
// that is not valid in the locale's encoding makes the same round trip
// everywhere.

#include <QFile>
#include <QString>
#include <string>

namespace orvilex {

// A path of the core as text for the window.
inline QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

// A path from the window (dialog, command line, drop) as the core's bytes.
inline std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace orvilex
