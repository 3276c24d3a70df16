/*
 * Shows messages as modal boxes and logs each one to stderr. Logging comes before the box, because
 * exec() blocks until the user closes it and the line would otherwise appear only then.
 */
#include "shell/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace lup::shell {

QString logLineFor(const QString& message) {
    QString line = message;
    // The pair has to go first: replaced singly, "a\r\nb" would show two breaks instead of one.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    return QLatin1String("lupWin: ") + line;
}

void logMessage(const QString& message) {
    // Encoded as UTF-8 whatever the locale, and handed over with its newline in one write.
    const QByteArray line = logLineFor(message).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Read once at construction; only the exact value "1" suppresses boxes, and later changes to the
// environment have no effect.
ModalMessageBoxes::ModalMessageBoxes() : m_autoClose(qEnvironmentVariable("LUP_AUTOCLOSE_MESSAGES") == "1") {}

namespace {
void showModal(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    // Texts come from the database (names, dates), the companion and errors: shown as they are, never
    // taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
} // namespace

void ModalMessageBoxes::ShowMessage(const QString& text) {
    logMessage(text);
    if (!m_autoClose) showModal(QMessageBox::Information, m_title, text);
}

void ModalMessageBoxes::ShowError(const QString& message) {
    logMessage(message);
    if (!m_autoClose) showModal(QMessageBox::Critical, m_title, message);
}

} // namespace lup::shell
