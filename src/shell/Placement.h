// Where the settings window opens: flush against the right edge of the primary monitor, its bottom
// edge 50 pixels above the monitor's bottom edge, counted on the monitor's full geometry.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace lup::shell {

inline constexpr int kSettingsBottomGap = 50;

// Top-left corner of the window's frame for a monitor's full geometry (in desktop coordinates, so a
// monitor that does not start at 0,0 is honoured) and the window's outer (frame) size.
QPoint settingsWindowPosition(const QRect& monitorGeometry, const QSize& outerSize);

// Where the window of the coming birthdays opens: beside the settings window's place, to its left
// (the settings window being settingsOuterWidth wide with its frame), bottoms level, so that neither
// covers the other; on a monitor too narrow for both, at its left edge.
QPoint upcomingWindowPosition(const QRect& monitorGeometry, const QSize& outerSize, int settingsOuterWidth);

} // namespace lup::shell
