// The stderr message service: one line "lupWin: <message>" per message, line breaks written as \n.
#include "storage/MessageService.h"

#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace lup::storage;

namespace {

// Points file descriptor 2 at a temporary file while two messages are shown, puts the old stderr
// back and compares all the captured bytes as UTF-8 text.
TEST(StderrMessageService, WritesOneLinePerMessage) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(capture.handle(), STDERR_FILENO), 0);
    StderrMessageService service;
    service.ShowMessage(QString::fromUtf8("'x' ist kein gültiger Integerwert"));
    // CR LF counts as one break and a lone CR as a break too, so three breaks give three marks.
    service.ShowMessage(QStringLiteral("eins\nzwei\r\ndrei\rvier"));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    capture.seek(0);
    EXPECT_EQ(QString::fromUtf8(capture.readAll()), QString::fromUtf8("lupWin: 'x' ist kein gültiger Integerwert\n"
                                                                      "lupWin: eins\\nzwei\\ndrei\\nvier\n"));
}

} // namespace
