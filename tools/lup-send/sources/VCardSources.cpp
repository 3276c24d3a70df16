// vCard files and folders (see VCardSources.h).
#include "VCardSources.h"

#include "SendInput.h"
#include "UsageError.h"
#include "VCard.h"

#include <QDir>

namespace lup::send {

// Both sources pass the bytes from readInput to readVCards; the folder source does so file by
// file, gathers the results in one list and turns a file's UsageError into a warning.
Persons VCardFileSource::read() {
    return readVCards(readInput(path_));
}

Persons VCardFolderSource::read() {
    const QDir dir(folder_);
    if (!dir.exists()) throw UsageError(QStringLiteral("the folder %1 does not exist").arg(folder_).toStdString());
    const QStringList patterns{QStringLiteral("*.vcf"), QStringLiteral("*.VCF")};
    QStringList names = dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name);
    // The folder's own files stand first, then those of each subfolder as relative paths such as
    // book/a.vcf, which dir.filePath resolves below.
    for (const QString& book : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name))
        for (const QString& name : QDir(dir.filePath(book)).entryList(patterns, QDir::Files | QDir::Readable, QDir::Name))
            names << book + QLatin1Char('/') + name;
    Persons all;
    int files = 0;
    for (const QString& name : names) {
        try {
            all.append(readVCards(readInput(dir.filePath(name))));
            // Reached only when readVCards did not throw, so a file whose cards hold no birthday
            // still counts as read.
            ++files;
        } catch (const UsageError& e) {
            all.warnings << QStringLiteral("%1: %2; skipped").arg(name, QString::fromUtf8(e.what()));
        }
    }
    if (files == 0) {
        throw UsageError(QStringLiteral("the folder %1 holds no .vcf file with a card, nor do its subfolders")
                             .arg(folder_)
                             .toStdString());
    }
    return all;
}

} // namespace lup::send
