/*
 * Defines the logging category that the link's other code logs to.
 */
#include "companion/link/Log.h"

namespace lup::companion {
Q_LOGGING_CATEGORY(lcCompanion, "lup.companion")
}
