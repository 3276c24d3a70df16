// Private helper of the storage layer: the current row of a cursor or query over rows held in memory,
// with the data-set rules (Next on the last row sets Eof and keeps the row).
#pragma once

namespace lup::storage::detail {

struct CursorPosition {
    int row = -1;    // index of the current row; -1 when there is none
    bool eof = true; // past the last row, or no rows

    // Returns true when the current row changed.
    bool first(int count) noexcept {
        const int before = row;
        row = count > 0 ? 0 : -1;
        eof = count == 0;
        return row != before || count > 0;
    }
    bool next(int count) noexcept {
        if (row + 1 < count) {
            ++row;
            eof = false;
            return true;
        }
        eof = true;
        return false;
    }
    // After the current row was removed: the following row becomes current, or the new last one with Eof.
    void removed(int count) noexcept {
        if (row < count) {
            eof = false;
        } else {
            row = count - 1;
            eof = true;
        }
    }
    void reset() noexcept {
        row = -1;
        eof = true;
    }
};

} // namespace lup::storage::detail
