/*
 * Passes each read on to the RowSet, which must outlive the Field, with the stored position.
 */
#include "storage/Field.h"

#include "storage/RowSet.h"

namespace lup::storage {

QString Field::AsString() const {
    return m_rows->text(m_row, m_column);
}

int64_t Field::AsInteger() const {
    return m_rows->integer(m_row, m_column);
}

bool Field::IsNull() const {
    return m_rows->isNull(m_row, m_column);
}

} // namespace lup::storage
