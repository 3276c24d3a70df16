/*
 * Keeps the message as UTF-8 text, which message() decodes again.
 */
#include "storage/DbError.h"

namespace lup::storage {

DbError::DbError(const QString& message, int code) : std::runtime_error(message.toStdString()), m_code(code) {}

} // namespace lup::storage
