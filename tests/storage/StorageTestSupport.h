// Helpers shared by the storage tests: a temporary folder, a connected database file in it, and a
// message service that collects messages instead of showing them.
#pragma once

#include "storage/Connection.h"
#include "storage/FirstStart.h"
#include "storage/MessageService.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lup::storage::test {

class CollectingMessageService final : public MessageService {
public:
    void ShowMessage(const QString& text) override { messages.append(text); }
    QStringList messages;
};

// A fresh database made by the first start, connected, in a folder of its own.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Tar!velin/lup.db"));
        ASSERT_TRUE(ensureDatabase(path, QStringLiteral("DE")));
        connection.Params.Database = path;
        connection.setConnected(true);
    }

    QTemporaryDir dir;
    QString path;
    Connection connection;
};

} // namespace lup::storage::test
