// After a burst (a large list imported, a flood of connections) lupWin gives back what it left
// behind, once it has been quiet for a moment: the caches the owner names (the database's page
// cache) and the freed heap that glibc keeps for reuse instead of returning it to the system.
#pragma once

#include <QTimer>
#include <functional>

namespace lup::shell {

class MemoryRelease {
public:
    static constexpr int kQuietMs = 2000;

    explicit MemoryRelease(std::function<void()> releaseCaches);
    // Releases kQuietMs after the last call: a burst that goes on puts it off.
    void schedule();

private:
    std::function<void()> m_releaseCaches;
    QTimer m_timer;
};

} // namespace lup::shell
