// How the core shows a message to the user: the shell puts a modal box behind it; a caller may put
// another service in its place for a while (the list import collects messages instead).
#pragma once

#include <QString>

namespace lup::storage {

class MessageService {
public:
    virtual ~MessageService() = default;
    // A modal box with the text and an OK button; returns when the user has closed it.
    virtual void ShowMessage(const QString& text) = 0;
};

// Logs every message on stderr only ("lupWin: <message>"); the service of a process without a window.
class StderrMessageService final : public MessageService {
public:
    void ShowMessage(const QString& text) override;
};

} // namespace lup::storage
