// Birthdays from vCards on this machine: one file (or standard input), or a folder of .vcf files
// with one or more cards each, as vdirsyncer and khard keep them.
#pragma once

#include "Person.h"

#include <QString>

namespace lup::send {

class VCardFileSource : public BirthdaySource {
public:
    explicit VCardFileSource(QString path) : path_(std::move(path)) {}
    Persons read() override; // throws UsageError for a file that cannot be read or holds no card

private:
    QString path_;
};

// Every *.vcf file of the folder and of its subfolders one level down (a vdirsyncer or khard storage
// keeps one subfolder per address book), in the order of their paths. A file that cannot be read or
// holds no card is skipped with a warning; a folder without any card is an error.
class VCardFolderSource : public BirthdaySource {
public:
    explicit VCardFolderSource(QString folder) : folder_(std::move(folder)) {}
    Persons read() override;

private:
    QString folder_;
};

} // namespace lup::send
