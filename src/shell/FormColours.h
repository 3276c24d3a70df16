// The windows' fixed pale green and the text drawn on it: the text colour is chosen for contrast
// with that green whatever the desktop's theme, while controls that draw their own background keep
// the theme's colours.
#pragma once

#include <QColor>
#include <QPalette>

namespace lup::shell {

inline constexpr QColor kFormColour{181, 237, 183};
// The least contrast text must have with its background (WCAG 2 level AA for normal text).
inline constexpr double kMinimumTextContrast = 4.5;

// The contrast ratio of two colours after WCAG 2: (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances, lighter over darker; 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// The theme's text colour when it reads well on background, else black or white, whichever
// contrasts more.
QColor readableTextColour(const QColor& background, const QColor& themeText);

// palette with the pale green as window colour and a text colour readable on it (window text, and
// the text of items drawn straight on the window such as a check box's caption).
QPalette formPalette(QPalette palette);

} // namespace lup::shell
