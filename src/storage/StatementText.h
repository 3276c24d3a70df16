// Private helper of the storage layer: a query's statement text as it is built line by line, the
// ":name" placeholders found in it, and the few texts run before, which are taken again without a scan.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct sqlite3_stmt;

namespace lup::storage::detail {

// Where the scan of the statement text stands at the end of the lines seen so far: a literal, a
// quoted identifier or a comment may go on in the next line.
struct PlaceholderScan {
    enum class Mode { Code, Quoted, LineComment, BlockComment };
    Mode mode = Mode::Code;
    char16_t close = 0; // the closing quote while Quoted

    // Appends the ":name" placeholders of one more line (in order of first appearance, each name
    // once without regard to case), skipping literals, quoted identifiers and comments, where a colon
    // is only text. The lines are joined by "\n", which can neither double a quote nor continue a
    // name, "--", "/*" or "*/", so scanning line by line finds what a scan of the whole text finds.
    void scanLine(QStringView line, QStringList& names);
    // The "\n" that joins this line to the next one.
    void lineBreak() noexcept {
        if (mode == Mode::LineComment) mode = Mode::Code;
    }
};

// A statement text run before, kept so that building the same text again needs no scan.
struct KnownText {
    QStringList lines;
    QStringList placeholders;
    std::vector<qsizetype> namesAfter; // placeholders known after each line
    QString text;
    QByteArray utf8;
    // The connection's prepared statement for the text while the connection's statement generation
    // is still generation, and for each of its parameters (1, 2, ...) the index of its placeholder.
    sqlite3_stmt* stmt = nullptr;
    uint64_t generation = 0;
    std::vector<int> placeholderOfParam;
};

class StatementText {
public:
    // No line.
    void clear();
    // Takes in one more line, already appended to lines: from a known text while it matches.
    void addLine(const QStringList& lines);
    // Takes in all of lines at once when they are the very list (shared, not only equal) of a known
    // text; false, and nothing changed, otherwise.
    bool adoptShared(const QStringList& lines);
    // Lets the known text that lines are equal to share them, so that adoptShared finds it next time.
    void shareWith(const QStringList& lines);

    const QStringList& placeholders() const noexcept { return m_placeholders; }
    // The lines joined by "\n".
    const QString& wholeText(const QStringList& lines);
    // The UTF-8 of the whole text; the text is remembered as a known one.
    const QByteArray& sqlUtf8(const QStringList& lines);
    // The known text the lines are, complete; nullptr when they are not one (yet).
    KnownText* current(const QStringList& lines) noexcept;

private:
    void followLines(const QStringList& lines);
    void remember(const QStringList& lines);

    // The placeholders of the lines so far, and how many there were after each line.
    QStringList m_placeholders;
    std::vector<qsizetype> m_namesAfter;
    // While the lines so far are the first lines of a known text (m_known >= 0), they are neither
    // joined nor scanned; otherwise text and scan follow every line.
    int m_known = -1;
    QString m_text;
    PlaceholderScan m_scan;
    QByteArray m_utf8; // of the whole text, made when first needed
    bool m_utf8Current = false;
    std::vector<KnownText> m_knownTexts;
    size_t m_nextKnown = 0;
};

} // namespace lup::storage::detail
