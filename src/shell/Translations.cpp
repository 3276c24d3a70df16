#include "shell/Translations.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace lup::shell {

namespace {

// A Language row's code, the name of its translation (":/i18n/lupWin_<name>.qm", made from the files
// in src/shell/translations/) and that of Qt's own ("qtbase_<qt>.qm"). Chinese is the simplified
// script, as the row is; Qt has its Portuguese texts only in Brazil's form.
struct Translated {
    const char* code;
    const char* name;
    const char* qt;
};
constexpr Translated kTranslated[] = {{"DE", "de", "de"},    {"FR", "fr", "fr"}, {"ES", "es", "es"},
                                      {"IT", "it", "it"},    {"NL", "nl", "nl"}, {"PL", "pl", "pl"},
                                      {"PT", "pt", "pt_BR"}, {"JA", "ja", "ja"}, {"ZH", "zh_CN", "zh_CN"}};

struct Installed {
    QString code;                     // "" before any language: as for a code without a translation
    std::unique_ptr<QTranslator> own; // the built-in texts
    std::unique_ptr<QTranslator> qt;  // Qt's own texts, where the system has them
};

Installed& installed() {
    static Installed state;
    return state;
}

const Translated* translationOf(const QString& code) {
    for (const Translated& t : kTranslated)
        if (code == QLatin1String(t.code)) return &t;
    return nullptr;
}

void remove(std::unique_ptr<QTranslator>& translator) {
    if (translator) QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

std::unique_ptr<QTranslator> load(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

} // namespace

bool useBuiltInLanguage(const QString& code) {
    Installed& state = installed();
    if (state.code == code) return state.own != nullptr;
    remove(state.own);
    remove(state.qt);
    state.code = code;
    const Translated* t = translationOf(code);
    if (!t) return false;
    state.own = load(QStringLiteral("lupWin_") + QLatin1String(t->name), QStringLiteral(":/i18n"));
    state.qt =
        load(QStringLiteral("qtbase_") + QLatin1String(t->qt), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return state.own != nullptr;
}

QString builtInLanguage() {
    return installed().code;
}

QStringList translatedLanguageCodes() {
    QStringList codes;
    for (const Translated& t : kTranslated)
        codes << QLatin1String(t.code);
    return codes;
}

} // namespace lup::shell
