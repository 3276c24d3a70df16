// What a paired companion sends (a text or a byte stream) and what the desktop answers about it.
// Shared by the endpoint, the blocking client and the list import.
#pragma once

#include <QByteArray>
#include <QString>

namespace lup::companion {

struct Resource {
    enum class Kind { Text, Stream };
    Kind kind = Kind::Text;
    QString text;     // Kind::Text
    QByteArray bytes; // Kind::Stream: raw bytes; the receiver decodes them as strict UTF-8 itself
    QString sender;   // on the desktop: who sent it (a bond's name, or "ADDRESS (paired by the code)")
};

struct Reply {
    bool applied = false;
    QString reason; // short English text for the companion: why not applied, or a note
    bool unreadableBirthdays = false; // applied, but the reason names birthdays the desktop cannot read
};

} // namespace lup::companion
