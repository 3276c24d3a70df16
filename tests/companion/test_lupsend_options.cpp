// lup-send's command line and input: options and their errors, date formats, the bounded read
// and the one trailing line break.
#include "ListCheck.h"
#include "SendInput.h"
#include "SendOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lup::send;

namespace {

// Builds the argument list without a program name, so each test passes just what a user would type
// after it. A UsageError from parseSendOptions goes through to the caller, which the check of the
// repeated code further down relies on.
SendOptions parse(std::initializer_list<const char*> args) {
    QStringList list;
    for (const char* a : args)
        list << QString::fromUtf8(a);
    return parseSendOptions(list);
}

TEST(LupSendOptions, ValidCommandLines) {
    // With no arguments the input is "-" and the optional values stay unset, so a caller can tell
    // "not given" from a given value.
    const SendOptions none = parse({});
    EXPECT_TRUE(none.host.isEmpty());
    EXPECT_FALSE(none.port);
    EXPECT_EQ(none.input, "-");
    EXPECT_FALSE(none.stream || none.vcard || none.code || none.dateFormat);

    const SendOptions all = parse({"--host", "192.168.1.20:5000", "--code", "012345", "--stream", "--vcard",
                                   "--date-format", "m/d/y", "list.vcf"});
    EXPECT_EQ(all.host, "192.168.1.20");
    EXPECT_EQ(all.port, 5000);
    EXPECT_EQ(all.code, "012345");
    EXPECT_TRUE(all.stream && all.vcard);
    EXPECT_EQ(all.dateFormat->separator, '/');
    EXPECT_EQ(all.input, "list.vcf");
    EXPECT_FALSE(all.distinctNames);
    EXPECT_TRUE(parse({"--vcard", "--distinct-names"}).distinctNames);

    // The "=" form gives the same host as the two-argument form. Without a ":port" part the port
    // stays unset instead of getting a default here.
    EXPECT_EQ(parse({"--host=desk.local"}).host, "desk.local");
    EXPECT_FALSE(parse({"--host=desk.local"}).port);
    // The brackets mark where the IPv6 address ends, so that the colon after them can begin the
    // port. They are not part of the resulting host.
    const SendOptions v6 = parse({"--host", "[fe80::1]:47811", "-"});
    EXPECT_EQ(v6.host, "fe80::1");
    EXPECT_EQ(v6.port, 47811);
    EXPECT_EQ(parse({"--host", "::1"}).host, "::1"); // a bare IPv6 address has no port
    // After "--" an argument is no longer read as an option, so a file whose name starts with
    // dashes can still be given.
    EXPECT_EQ(parse({"--", "--odd-name"}).input, "--odd-name");
    EXPECT_EQ(parse({"--discovery-port", "40000"}).discoveryPort, 40000);
}

TEST(LupSendOptions, BadCommandLinesAreUsageErrors) {
    const std::vector<std::vector<const char*>> bad{
        {"--host"},           // no value
        {"--host", "desk:0"}, // port out of range
        {"--host", "desk:65536"},
        {"--host", "desk:http"},
        {"--host", ":5000"},
        {"--host", "[fe80::1"},
        {"--code", "12345"}, // not six digits
        {"--code", "12345x"},
        {"--date-format", "d.m"},
        {"--date-format", "d.m-y"}, // two separators
        {"--date-format", "d.d.y"},
        {"--date-format", "dmy12"},
        {"--date-format", "d;m;y"},           // ";" ends the fields of the list
        {"--date-format", "d\u00B7m\u00B7y"}, // not ASCII
        {"--date-format", "y\u5E74m\u5E74d"},
        {"--stream=yes"},
        {"--frobnicate"},
        {"a.txt", "b.txt"},
        {"--empty", "list.txt"}, // --empty sends nothing else
        {"--empty", "--vcard"},
        {"--empty", "--forget"},
    };
    // The list is built here and not through parse() because the failure message prints it, which
    // tells the rows of the table apart.
    for (const auto& args : bad) {
        QStringList list;
        for (const char* a : args)
            list << a;
        EXPECT_THROW(parseSendOptions(list), UsageError) << list.join(' ').toStdString();
    }
    // The code is never repeated, not even in the error about it.
    try {
        // Five digits make the code invalid. ADD_FAILURE records a missing exception without
        // throwing, so it cannot end up in the catch below.
        parse({"--code", "98765"});
        ADD_FAILURE();
    } catch (const UsageError& e) {
        EXPECT_EQ(std::string(e.what()).find("98765"), std::string::npos);
    }
}

TEST(LupSendInput, OneTrailingLineBreakIsRemoved) {
    // Each pair is input and expected result. "\r\n" counts as one break and goes as a whole,
    // while of "\n\n" only the last is taken, so an empty line at the end stays visible to the
    // list check.
    const std::pair<QByteArray, QByteArray> cases[] = {{"A;1.1.2000;0;\n", "A;1.1.2000;0;"},
                                                       {"A;1.1.2000;0;\r\n", "A;1.1.2000;0;"},
                                                       {"A;1.1.2000;0;\n\n", "A;1.1.2000;0;\n"},
                                                       {"A;1.1.2000;0;", "A;1.1.2000;0;"},
                                                       {"\n", ""},
                                                       {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withoutTrailingLineBreak(in), out) << in.toStdString();
}

// What lup-send sends is a birthday list: groups of three fields counted, anything else named by its
// place and refused.
TEST(LupSendInput, ListTextIsCheckedBeforeSending) {
    // The number is the count of groups. "Alpha;24.12.1980;0;" has an empty piece after its last
    // ";", which must not count as the start of a second group.
    const std::pair<QString, int> lists[] = {
        {"", 0},
        {" \n ", 0}, // blanks only: nobody
        {"Alpha;24.12.1980;0;", 1},
        {"Alpha;24.12.1980;0;Beta;01.02.2001;1", 2}, // without the final ";"
        {"Alpha;24.12.1980;0;\n", 1},                // a line break after it
        {"Alpha;24.12.1980;;Beta;01.02.2001; 1 ;", 2}, // empty and blank-padded NoYear, as the desktop reads them
    };
    for (const auto& [text, groups] : lists)
        EXPECT_EQ(checkListText(text), groups) << text.toStdString();

    // Lines and columns count from 1. "Alpha;24.12.1980;0;" is 19 characters long, so the next
    // field begins at column 20. In the "Carl" row the group of Beta lacks its third field, so
    // Carl is taken for it, and column 3 shows that the two blanks before the name are skipped
    // when the place is worked out.
    const std::pair<QString, const char*> refused[] = {
        {"Anna,12/16/1990", "line 1, column 1: \"Anna,12/16/1990\" begins a group of only 1 field;"},
        {"Alpha;24.12.1980;0;Beta;01.02.2001", "line 1, column 20: \"Beta\" begins a group of only 2 fields;"},
        {"Alpha;24.12.1980;0;;", "line 1, column 20: \"\" begins a group of only 1 field;"},
        {"Alpha;24.12.1980;0;\nBeta;01.02.2001;\n  Carl;03.03.1970;0;",
         "line 3, column 3: \"Carl\" stands where 0 or 1 belongs"},
        {"Alpha;24.12.1980;ja;", "line 1, column 18: \"ja\" stands where 0 or 1 belongs"},
    };
    for (const auto& [text, says] : refused) {
        try {
            checkListText(text);
            ADD_FAILURE() << "taken: " << text.toStdString();
        } catch (const UsageError& e) {
            const QString message = QString::fromUtf8(e.what());
            // Only the start is compared, since the message goes on after the place with the hint
            // that the next check looks for.
            EXPECT_TRUE(message.startsWith("the input is not a birthday list: " + QString::fromUtf8(says)))
                << message.toStdString();
            EXPECT_TRUE(message.contains("expected groups of three")) << message.toStdString();
        }
    }
}

TEST(LupSendInput, ReadIsBounded) {
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'x'));
    // Closing writes out the buffered bytes; readInput opens the file by its path and has to find
    // all 1000.
    f.close();
    // The limit is inclusive: 1000 bytes pass with a limit of 1000, and with 999 the read throws
    // instead of returning a shortened list.
    EXPECT_EQ(readInput(path, 1000).size(), 1000);
    EXPECT_THROW(readInput(path, 999), UsageError);
    EXPECT_THROW(readInput(dir.filePath("missing.txt")), UsageError);
}

} // namespace
