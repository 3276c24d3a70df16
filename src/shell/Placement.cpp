#include "shell/Placement.h"

namespace lup::shell {

QPoint settingsWindowPosition(const QRect& monitorGeometry, const QSize& outerSize) {
    return {monitorGeometry.x() + monitorGeometry.width() - outerSize.width(),
            monitorGeometry.y() + monitorGeometry.height() - outerSize.height() - kSettingsBottomGap};
}

} // namespace lup::shell
