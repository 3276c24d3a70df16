/*
 * Builds a statement's text and placeholder list line by line, and spares the joining and scanning
 * while the lines agree with one of up to eight texts kept from before. StatementText follows a
 * kept text by its index and takes the names from it; at the first line that no kept text shares,
 * it joins and scans the lines so far and goes on with PlaceholderScan, whose mode carries over
 * from line to line. Asking for the UTF-8 puts a new text among the kept ones. The caller holds
 * the line list, calls addLine once after each append, and calls clear before building another
 * statement.
 */
#include "storage/StatementText.h"

#include <algorithm>

namespace lup::storage::detail {

namespace {

// The statements of a query are mostly a few texts built again and again (the statement builder's).
constexpr size_t kKnownTexts = 8;

// The characters that can start a literal, a quoted identifier, a comment or a placeholder.
bool isSpecial(char16_t c) {
    return c == u'\'' || c == u'"' || c == u'`' || c == u'[' || c == u'-' || c == u'/' || c == u':';
}

// Everything from 0x80 up counts, so umlauts belong to a name and both halves of a surrogate pair
// stay together.
bool isNameChar(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c >= 0x80;
}

} // namespace

void PlaceholderScan::scanLine(QStringView line, QStringList& names) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        switch (mode) {
        case Mode::Quoted:
            while (i < n) {
                if (line[i] == close) {
                    // A doubled quote is one quote character inside the literal: in 'it''s :x' the
                    // scan passes both and :x stays text. A bracket has no such escape, so the
                    // first ] ends the name.
                    if (close != u']' && i + 1 < n && line[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    mode = Mode::Code;
                    break;
                }
                ++i;
            }
            break;
        case Mode::LineComment: {
            // A single entry of the list may hold line breaks of its own, which end the comment
            // here; the break between two entries is handled by lineBreak.
            const qsizetype end = line.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            if (end >= 0) mode = Mode::Code;
            break;
        }
        case Mode::BlockComment: {
            const qsizetype end = line.indexOf(QLatin1String("*/"), i);
            i = end < 0 ? n : end + 2;
            if (end >= 0) mode = Mode::Code;
            break;
        }
        case Mode::Code: {
            while (i < n && !isSpecial(line[i].unicode()))
                ++i;
            if (i == n) break;
            const QChar ch = line[i];
            if (ch == u'\'' || ch == u'"' || ch == u'`' || ch == u'[') {
                mode = Mode::Quoted;
                close = ch == u'[' ? u']' : ch.unicode();
                ++i;
            } else if (ch == u'-' && i + 1 < n && line[i + 1] == u'-') {
                mode = Mode::LineComment;
                i += 2;
            } else if (ch == u'/' && i + 1 < n && line[i + 1] == u'*') {
                mode = Mode::BlockComment;
                i += 2;
            } else if (ch == u':' && i + 1 < n && isNameChar(line[i + 1])) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(line[j]))
                    ++j;
                const QStringView name = line.mid(i + 1, j - i - 1);
                // The list also holds the finds of earlier lines, so :Id in one line and :ID in a
                // later one give the single entry Id.
                const bool known = std::any_of(names.cbegin(), names.cend(), [name](const QString& seen) {
                    return seen.compare(name, Qt::CaseInsensitive) == 0;
                });
                if (!known) names.append(name.toString());
                i = j;
            } else {
                // A lone - or /, or a colon with no name after it, is plain code; stepping over it
                // keeps the loop moving.
                ++i;
            }
            break;
        }
        }
    }
}

void StatementText::clear() {
    m_placeholders.clear();
    m_namesAfter.clear();
    // Only the state of the current statement goes; the known texts stay for the next one.
    m_known = -1;
    m_text.truncate(0); // keeps its buffer for the next statement
    m_scan = {};
    m_utf8Current = false;
}

// Joins and scans the lines so far, leaving the known text.
void StatementText::followLines(const QStringList& lines) {
    // When no known text is followed, addLine has already kept m_text and m_scan up to date.
    if (m_known < 0) return;
    m_known = -1;
    m_text.truncate(0);
    m_scan = {};
    QStringList again; // the same as m_placeholders
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            m_text += QLatin1Char('\n');
            m_scan.lineBreak();
        }
        m_text += lines[i];
        m_scan.scanLine(lines[i], again);
    }
}

void StatementText::addLine(const QStringList& lines) {
    m_utf8Current = false;
    const qsizetype index = lines.size() - 1;
    const QString& line = lines[index];
    if (index == 0) {
        // The first known text with this opening line is taken on trial; a later line may still
        // move m_known to another.
        for (size_t k = 0; k < m_knownTexts.size() && m_known < 0; ++k)
            if (m_knownTexts[k].lines.constFirst() == line) m_known = int(k);
    } else if (m_known >= 0) {
        const KnownText& k = m_knownTexts[size_t(m_known)];
        if (index >= k.lines.size() || k.lines[index] != line) {
            // Another known text may begin with the same lines and go on with this one.
            const auto alsoBegins = [&](const KnownText& other) {
                if (other.lines.size() <= index) return false;
                for (qsizetype i = 0; i <= index; ++i)
                    if (other.lines[i] != lines[i]) return false;
                return true;
            };
            // After a switch the names gathered so far stay valid, as both texts have the same
            // lines before this one. Without a match, followLines gets the lines short of the
            // newest, which the last branch below then joins and scans itself.
            const auto other = std::find_if(m_knownTexts.begin(), m_knownTexts.end(), alsoBegins);
            if (other != m_knownTexts.end())
                m_known = int(other - m_knownTexts.begin());
            else
                followLines(lines.first(index));
        }
    }
    if (m_known >= 0) {
        const KnownText& k = m_knownTexts[size_t(m_known)];
        // Adds only the names that are new in this line: with namesAfter 0, 2, 3 and two names
        // held, the line at index 2 adds the name at position 2.
        for (qsizetype i = m_placeholders.size(); i < k.namesAfter[size_t(index)]; ++i)
            m_placeholders.append(k.placeholders[i]);
    } else {
        if (index > 0) {
            m_text += QLatin1Char('\n');
            m_scan.lineBreak();
        }
        m_text += line;
        m_scan.scanLine(line, m_placeholders);
    }
    m_namesAfter.push_back(m_placeholders.size());
}

// Compares address and size, not the strings. The known text shares ownership of the list's data,
// so that address cannot pass to another list, and a write through the caller's list detaches it
// first.
bool StatementText::adoptShared(const QStringList& lines) {
    if (lines.isEmpty()) return false;
    for (size_t k = 0; k < m_knownTexts.size(); ++k) {
        const KnownText& known = m_knownTexts[k];
        // Lists that share their data hold the same lines.
        if (known.lines.constData() != lines.constData() || known.lines.size() != lines.size()) continue;
        clear();
        m_known = int(k);
        m_placeholders = known.placeholders;
        m_namesAfter = known.namesAfter;
        return true;
    }
    return false;
}

// Does nothing while the lines are only the beginning of a known text.
void StatementText::shareWith(const QStringList& lines) {
    if (KnownText* known = current(lines)) known->lines = lines;
}

KnownText* StatementText::current(const QStringList& lines) noexcept {
    if (m_known < 0) return nullptr;
    KnownText& known = m_knownTexts[size_t(m_known)];
    // Equal size is enough, since each line was matched when it was added; 3 lines of a known text
    // of 5 are only a beginning.
    return known.lines.size() == lines.size() ? &known : nullptr;
}

const QString& StatementText::wholeText(const QStringList& lines) {
    if (const KnownText* known = current(lines)) return known->text;
    // Lines that only begin a known text were never joined, so that is done here and m_known falls
    // back to -1.
    followLines(lines);
    return m_text;
}

const QByteArray& StatementText::sqlUtf8(const QStringList& lines) {
    if (m_utf8Current) return m_utf8;
    if (const KnownText* known = current(lines)) {
        m_utf8 = known->utf8;
    } else {
        // This has to come before remember, which copies m_text and m_utf8: wholeText brings
        // m_text up to date.
        m_utf8 = wholeText(lines).toUtf8();
        remember(lines);
    }
    m_utf8Current = true;
    return m_utf8;
}

// Keeps the whole text, which the lines so far are; they are the known text from now on.
void StatementText::remember(const QStringList& lines) {
    if (lines.isEmpty()) return;
    KnownText entry{lines, m_placeholders, m_namesAfter, m_text, m_utf8, nullptr, 0, {}};
    size_t index;
    if (m_knownTexts.size() < kKnownTexts) {
        index = m_knownTexts.size();
        m_knownTexts.push_back(std::move(entry));
    } else {
        // With all eight slots taken the oldest text goes: the ninth text replaces slot 0, the
        // tenth slot 1. A pointer got from current must therefore not be kept across sqlUtf8,
        // which may move the entries or give the slot to another text.
        index = m_nextKnown;
        m_knownTexts[index] = std::move(entry);
        m_nextKnown = (m_nextKnown + 1) % kKnownTexts;
    }
    m_known = int(index);
}

} // namespace lup::storage::detail
