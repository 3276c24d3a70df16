/*
 * Pushes the current Language row's texts into the registered links whenever the cursor reports a
 * scroll.
 */
#include "shell/LanguageBindings.h"

#include "storage/Table.h"

namespace lup::shell {

void LanguageBindings::attach(storage::Table& tblLanguage) {
    // The handler captures this, so the bindings must stay alive and in place until detach() or
    // the table's end.
    tblLanguage.AfterScroll = [this](storage::Table& table) { evaluate(table); };
}

void LanguageBindings::detach(storage::Table& tblLanguage) {
    tblLanguage.AfterScroll = nullptr;
}

void LanguageBindings::evaluate(const storage::Table& tblLanguage) const {
    const bool hasRow = tblLanguage.Active() && !tblLanguage.IsEmpty() && !tblLanguage.Eof();
    for (const Link& link : m_links)
        link.apply(hasRow ? tblLanguage.FieldByName(link.column).AsString() : QString());
}

} // namespace lup::shell
