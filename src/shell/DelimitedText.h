// Splitting an entry list given as one delimited text (the item lists of the drop-down lists):
// commas and runs of blanks or control characters separate, double quotes group, "" inside quotes is one quote.
#pragma once

#include <QString>
#include <QStringList>

namespace lup::shell {

// The entries of text, in order:
// - leading blanks and control characters (codes 1 to 32) are skipped;
// - an entry that starts with a double quote runs to the matching closing quote (or to the end of
//   the text when none follows); a doubled quote inside stands for one quote; it may hold commas and blanks;
// - any other entry runs up to the next comma, blank or control character;
// - a run of blanks or control characters, a comma, or a comma surrounded by such runs separates two entries;
// - two commas in a row give an empty entry between them, and a comma as the very last character gives
//   an empty last entry;
// - a NUL character ends the text.
QStringList splitDelimitedText(const QString& text);

} // namespace lup::shell
