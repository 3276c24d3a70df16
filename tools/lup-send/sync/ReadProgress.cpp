// A progress line on a terminal (see ReadProgress.h).
#include "ReadProgress.h"

#include "companion/link/ShownText.h"
#include <cstdio>
#include <unistd.h>

namespace lup::send {

namespace {

// Kept per process and not per object because clear() is static: say() in SyncRun.cpp wipes the
// line without having a ReadProgress at hand.
bool g_shown = false; // a progress line stands on the terminal

// 4000 as "4 000": readable at a glance in every language.
QString grouped(qsizetype n) {
    QString digits = QString::number(n);
    // Works from the right, so earlier positions stay valid: 1234567 gets a blank at 4, then at 1.
    // Stopping at 0 keeps 400 free of a leading blank.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

} // namespace

ReadProgress::ReadProgress(QString label) : label_(std::move(label)) {}

ReadProgress::~ReadProgress() {
    clear();
}

void ReadProgress::clear() {
    if (!g_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    g_shown = false;
}

void ReadProgress::cards(const QString& book, qsizetype count, bool done) {
    if (done) {
        clear();
        return;
    }
    // The timer is invalid until the first draw, so that one is immediate.
    if (count < kFirstShown || (sinceDrawn_.isValid() && sinceDrawn_.elapsed() < kRedrawMs)) return;
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (!terminal) return;
    const QString name = companion::withoutControlCharacters(book.left(60));
    // The closing \033[K erases what a longer earlier line left behind.
    std::fprintf(stderr, "\rlup-send: [%s] reading %s: %s cards...\033[K", label_.toLocal8Bit().constData(),
                 name.toLocal8Bit().constData(), grouped(count).toLocal8Bit().constData());
    std::fflush(stderr);
    g_shown = true;
    sinceDrawn_.start();
}

} // namespace lup::send
