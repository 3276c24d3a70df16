// The language of the built-in texts (those outside the Language table): one translator at a time,
// installed into the application, from the translations the build compiles in.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace lup::shell {

// The context every built-in text is translated in: BuiltIn::tr("…"), the text written in English.
struct BuiltIn {
    Q_DECLARE_TR_FUNCTIONS(BuiltIn)
};

// Makes the built-in texts speak the language of a Language row's code, taken exactly as written:
// "DE" German, "FR" French and so on for every code with a translation; English, the texts as the code
// writes them, for "EN" and any other code, the empty one and "de" included. Qt's own texts (a box's
// button, an edit field's menu) follow where the system has their translation. True when a translation
// of the built-in texts is installed now.
bool useBuiltInLanguage(const QString& code);
// The code of the last useBuiltInLanguage; empty before the first.
QString builtInLanguage();
// The codes with a translation of the built-in texts, in the order of the files.
QStringList translatedLanguageCodes();

} // namespace lup::shell
