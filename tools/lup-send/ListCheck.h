// The check lup-send makes before it connects: that its input is a birthday list at all (groups of
// three ";"-separated fields) and how many persons it names. A list the desktop would take as
// something else, or as nothing, never leaves this machine.
#pragma once

#include <QString>

namespace lup::send {

// The number of groups (persons) of a list text. Throws UsageError naming the line and column where
// the text stops being a birthday list and what was expected there: fields that do not make up groups
// of three (a CSV line such as "Anna,12/16/1990" is one field), or a third field that is not a whole
// number (0 or 1: whether the year is unknown). A last field of blanks only (a line break after the
// final ";") counts as no field, as on the desktop. An empty text has no groups.
int checkListText(const QString& text);

} // namespace lup::send
