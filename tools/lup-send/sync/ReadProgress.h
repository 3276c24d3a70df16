// How far the reading of a large address book is, on a terminal: one line on stderr, written over
// in place ("lup-send: [nextcloud] reading Contacts: 4 000 cards..."), and wiped when the book is
// read or before any other line. Nothing when stderr is no terminal, so that the journal of a
// timer's run stays clean.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace lup::send {

class ReadProgress {
public:
    // A progress line is shown from this many cards on, and redrawn at most every kRedrawMs.
    static constexpr qsizetype kFirstShown = 500;
    static constexpr int kRedrawMs = 200;

    explicit ReadProgress(QString label);
    ~ReadProgress();

    void cards(const QString& book, qsizetype count, bool done);
    // Wipes a line being shown (before another line is printed).
    static void clear();

private:
    QString label_;
    QElapsedTimer sinceDrawn_;
};

} // namespace lup::send
