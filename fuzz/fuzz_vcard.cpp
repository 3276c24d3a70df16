// lup-send's vCard reader on arbitrary file contents, and the date format it takes from a desktop's
// announcement. Input: five bytes of date format text, then the file.
#include "FuzzCheck.h"
#include "SendOptions.h"
#include "sources/VCard.h"
#include "companion/link/ListText.h"

#include <cstdint>

using namespace lup::send;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    DateFormat format;
    try {
        format = DateFormat::parse(QString::fromUtf8(reinterpret_cast<const char*>(data), 5));
        FUZZ_CHECK(!format.separator.isLetterOrNumber() && !format.separator.isSpace());
    } catch (const UsageError&) {
        format = DateFormat::parse(QStringLiteral("d.m.y"));
    }

    const QByteArray file(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5));
    VCardList list;
    try {
        list = convertVCards(file, format);
    } catch (const UsageError&) {
        return 0; // not UTF-8, or no card at all
    }
    FUZZ_CHECK(list.withoutBirthday >= 0);
    for (const lup::companion::ListEntry& e : list.entries) {
        FUZZ_CHECK(!e.name.isEmpty() && !e.name.contains(QLatin1Char(';')));
        FUZZ_CHECK(e.noYear == QLatin1String("0") || e.noYear == QLatin1String("1"));
        FUZZ_CHECK(e.birthday.size() == 10 && !e.birthday.contains(QLatin1Char(';')));
    }
    // The list lup-send would send reads back on the desktop as the same entries.
    const QString text = lup::companion::writeListText(list.entries);
    FUZZ_CHECK(lup::companion::readListEntries(lup::companion::splitListFields(text)) == list.entries);
    return 0;
}
