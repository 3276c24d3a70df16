/*
 * Picks a text colour that stays legible on the fixed window green by measuring contrast.
 * formPalette() passes the theme's text colour to readableTextColour(), which keeps it or falls
 * back on black or white by contrastRatio().
 */
#include "shell/FormColours.h"

#include <algorithm>
#include <cmath>

namespace lup::shell {

namespace {

// Undoes the sRGB gamma curve for one channel in the range 0 to 1; luminance weights apply to
// linear light only.
double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColour(const QColor& background, const QColor& themeText) {
    if (contrastRatio(themeText, background) >= kMinimumTextContrast) return themeText;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QPalette formPalette(QPalette palette) {
    palette.setColor(QPalette::Window, kFormColour);
    // Each group is judged on its own, since a theme's disabled text may fail where its active
    // text passes. On this green black reaches about 15.8 and white about 1.3, so the fallback is
    // black.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText,
                         readableTextColour(kFormColour, palette.color(group, QPalette::WindowText)));
    return palette;
}

} // namespace lup::shell
