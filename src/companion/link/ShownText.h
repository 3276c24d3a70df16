// Text that came from outside (the network, a file, a card) as it is shown to the user: control and
// format characters become '?', so that it cannot steer a terminal or reorder what is printed.
#pragma once

#include <QString>

namespace lup::companion {

inline QString withoutControlCharacters(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char('?');
    return text;
}

} // namespace lup::companion
