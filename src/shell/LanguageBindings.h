// One-way bindings from columns of the current Language row to properties of the window's controls,
// evaluated when the cursor opens and every time its row changes, before the moving call returns.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace lup::storage {
class Table;
}

namespace lup::shell {

class LanguageBindings {
public:
    struct Link {
        QString name;                              // the link's name, for messages and tests
        QString column;                            // column of the Language row
        std::function<void(const QString&)> apply; // writes the text into its property
    };

    void add(Link link) { m_links.push_back(std::move(link)); }
    const std::vector<Link>& links() const noexcept { return m_links; }

    // Hangs evaluate() on the cursor's row changes (its AfterScroll).
    void attach(storage::Table& tblLanguage);
    static void detach(storage::Table& tblLanguage);

    // Writes every link's column text of the current row into its property, in the order the links
    // were added. With no current row (closed or empty cursor) every property gets the empty text.
    // A column the table lacks raises the storage layer's error naming it.
    void evaluate(const storage::Table& tblLanguage) const;

private:
    std::vector<Link> m_links;
};

} // namespace lup::shell
