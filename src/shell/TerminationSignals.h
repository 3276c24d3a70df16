// SIGTERM and SIGINT as an ordinary event: the handler only writes the signal number into a pipe
// (async-signal-safe); a QSocketNotifier turns it into a signal on the event loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace lup::shell {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGINT; one instance per process. Throws std::runtime_error
    // when the pipe cannot be made.
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the previous handlers back and closes the pipe.
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace lup::shell
