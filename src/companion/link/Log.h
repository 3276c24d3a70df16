// The logging category of the companion link ("lup.companion"). Codes and keys are never logged.
#pragma once

#include <QLoggingCategory>

namespace lup::companion {
Q_DECLARE_LOGGING_CATEGORY(lcCompanion)
}
