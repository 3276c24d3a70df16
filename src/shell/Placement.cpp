/*
 * Computes window corners from monitor and frame sizes; the second window's place is derived from
 * the first one's formula.
 */
#include "shell/Placement.h"

#include <algorithm>

namespace lup::shell {

QPoint settingsWindowPosition(const QRect& monitorGeometry, const QSize& outerSize) {
    // Uses x + width because QRect::right() is one pixel less. A 400x300 window on a 1920x1080
    // monitor at 0,0 opens at 1520,730.
    return {monitorGeometry.x() + monitorGeometry.width() - outerSize.width(),
            monitorGeometry.y() + monitorGeometry.height() - outerSize.height() - kSettingsBottomGap};
}

QPoint upcomingWindowPosition(const QRect& monitorGeometry, const QSize& outerSize, int settingsOuterWidth) {
    const QPoint beside = settingsWindowPosition(monitorGeometry, outerSize) - QPoint(settingsOuterWidth, 0);
    return {std::max(beside.x(), monitorGeometry.x()), beside.y()};
}

} // namespace lup::shell
