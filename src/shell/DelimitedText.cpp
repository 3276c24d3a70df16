/*
 * Cuts a text into entries in one forward pass with a single index, pos. Each turn of the main
 * loop reads one entry, quoted or plain, then skips the blanks behind it and at most one comma, so
 * every turn moves pos forward.
 */
#include "shell/DelimitedText.h"

namespace lup::shell {

namespace {

constexpr QChar kDelimiter = u',';
constexpr QChar kQuote = u'"';

bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Reads a quoted entry starting at text[pos] (the opening quote); pos ends after the closing quote.
QString readQuoted(const QString& text, qsizetype end, qsizetype& pos) {
    QString entry;
    ++pos;
    while (pos < end) {
        const QChar c = text[pos];
        if (c == kQuote) {
            // The doubled quote has to be tested before a closing one is accepted: "a""b" yields
            // a"b, because the pair adds one quote and reading goes on.
            if (pos + 1 < end && text[pos + 1] == kQuote) {
                entry += kQuote;
                pos += 2;
                continue;
            }
            ++pos;
            return entry;
        }
        entry += c;
        ++pos;
    }
    return entry; // no closing quote: the rest of the text
}

} // namespace

QStringList splitDelimitedText(const QString& text) {
    QStringList entries;
    qsizetype end = text.indexOf(QChar(u'\0'));
    if (end < 0) end = text.size();

    qsizetype pos = 0;
    while (pos < end && isBlank(text[pos]))
        ++pos;
    while (pos < end) {
        if (text[pos] == kQuote) {
            entries << readQuoted(text, end, pos);
        } else {
            const qsizetype start = pos;
            while (pos < end && !isBlank(text[pos]) && text[pos] != kDelimiter)
                ++pos;
            entries << text.mid(start, pos - start);
        }
        while (pos < end && isBlank(text[pos]))
            ++pos;
        if (pos < end && text[pos] == kDelimiter) {
            // The main loop stops at end, so a final comma gets its empty entry here: "a," gives
            // two entries, but "a, " with a trailing blank gives one.
            if (pos + 1 == end) entries << QString();
            do {
                ++pos;
            } while (pos < end && isBlank(text[pos]));
        }
    }
    return entries;
}

} // namespace lup::shell
