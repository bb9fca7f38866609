#pragma once
// The faces the windows are drawn in. Each asks for the classic face first
// and then for faces with the same metrics, so texts keep the widths they
// were laid out for wherever one of them is installed (Debian's Liberation
// fonts match Arial and Courier New), and end in a face that is always there
// and a style hint, so a missing face never turns into a serif one.

#include <QFont>
#include <QString>
#include <QStringList>

namespace orvilex {

// A sans-serif face of Arial's metrics.
inline QFont SansFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// A fixed-pitch face of Courier New's metrics.
inline QFont MonospaceFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                    QStringLiteral("Cousine"), QStringLiteral("Nimbus Mono PS"),
                    QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::Monospace);
  return font;
}

}  // namespace orvilex
