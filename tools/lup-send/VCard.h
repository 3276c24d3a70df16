// vCard (3.0 and 4.0) to birthday list: every entry with a birthday (BDAY) becomes one person,
// named from FN (or N), with a full date or, for the year-less forms, NoYear "1".
#pragma once

#include "SendOptions.h"
#include "companion/ListText.h"

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace lup::send {

struct VCardList {
    std::vector<companion::ListEntry> entries;
    QStringList warnings; // one line each, for stderr
    int withoutBirthday = 0;
};

// A year-less birthday is written with this leap year, so that 29 February stays a valid date.
inline constexpr int kNoYearPlaceholder = 2000;

// data: the file's bytes, UTF-8. Throws UsageError when it is not UTF-8 or holds no vCard at all.
VCardList convertVCards(const QByteArray& data, const DateFormat& format);

} // namespace lup::send
