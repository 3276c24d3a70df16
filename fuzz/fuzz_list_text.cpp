// The received birthday list: a Stream resource's bytes decoded as strict UTF-8, split into fields
// and read in groups of three, as the import does; and the companion's writing of it read back.
#include "FuzzCheck.h"
#include "companion/link/Frame.h"
#include "companion/desktop/ListImport.h"
#include "companion/link/ListText.h"

#include <cstdint>
#include <stdexcept>

using namespace lup::companion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Resource resource;
    resource.kind = Resource::Kind::Stream;
    resource.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));

    QString text;
    try {
        text = resourceText(resource);
    } catch (const std::runtime_error&) {
        FUZZ_CHECK(!decodeUtf8Strict(resource.bytes)); // refused only when it is not UTF-8
        return 0;
    }
    FUZZ_CHECK(text.toUtf8() == resource.bytes); // nothing replaced, dropped or added (a BOM included)

    const QStringList fields = splitListFields(text);
    FUZZ_CHECK(fields.size() == (text.isEmpty() ? 0 : text.count(QLatin1Char(';')) + 1));
    FUZZ_CHECK(fields.join(QLatin1Char(';')) == text);

    const std::vector<ListEntry> entries = readListEntries(fields);
    FUZZ_CHECK(qsizetype(entries.size()) == fields.size() / 3);
    for (size_t k = 0; k < entries.size(); ++k) {
        FUZZ_CHECK(entries[k].name == fields[qsizetype(3 * k)]);
        FUZZ_CHECK(entries[k].birthday == fields[qsizetype(3 * k + 1)]);
        FUZZ_CHECK(entries[k].noYear == fields[qsizetype(3 * k + 2)]);
    }

    // What a companion writes from these entries reads back as the same entries.
    const QString written = writeListText(entries);
    FUZZ_CHECK(readListEntries(splitListFields(written)) == entries);
    // Taken whole as a Text resource, the text gives the same.
    Resource asText;
    asText.text = text;
    FUZZ_CHECK(resourceText(asText) == text);
    return 0;
}
