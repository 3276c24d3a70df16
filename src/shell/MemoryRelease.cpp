// Giving memory back after a burst (see MemoryRelease.h).
#include "shell/MemoryRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lup::shell {

MemoryRelease::MemoryRelease(std::function<void()> releaseCaches) : m_releaseCaches(std::move(releaseCaches)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kQuietMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_releaseCaches) m_releaseCaches();
#if defined(__GLIBC__)
        // glibc returns freed memory at the top of the heap by itself, but not the free pages amid
        // it, nor those of the other threads' arenas; a large list's rows and buffers leave both.
        malloc_trim(0);
#endif
    });
}

void MemoryRelease::schedule() {
    m_timer.start();
}

} // namespace lup::shell
