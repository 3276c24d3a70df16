// A multistatus answer read on worker threads, cut between the root's children, against the same
// answer read whole on one thread: the same resources in the same order, or the same refusal.
#include "sources/MultistatusCutter.h"
#include "sources/MultistatusReader.h"
#include "sources/ParallelMultistatus.h"
#include "sources/SourceError.h"

#include <gtest/gtest.h>

using namespace lup::send;
using namespace lup::send::dav;

namespace {

// Builds multistatus XML in memory and reads it twice: by MultistatusReader on the calling thread
// and by ParallelMultistatus, which hands pieces to workers. For most cases no expected value is
// written out; the serial reading is the reference, and its resources, their order and whether it
// refused must match the parallel one. Other tests drive MultistatusCutter directly to pin where
// pieces begin and end, or make the input or the handler fail midway. The number given to a
// response ends up in its href, etag and FN, so a lost or swapped piece shows in the comparison.
QByteArray response(int i, const QByteArray& extra = {}) {
    return "<d:response><d:href>/book/c" + QByteArray::number(i) +
           ".vcf</d:href><d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop><d:getetag>\"e" +
           QByteArray::number(i) + "\"</d:getetag><c:address-data>BEGIN:VCARD\r\nFN:P" + QByteArray::number(i) +
           "\r\nEND:VCARD\r\n</c:address-data>" + extra + "</d:prop></d:propstat></d:response>";
}

// The prefixes d and c are declared on the root alone, so a child cut out of the answer cannot be
// parsed without the root's start tag. The final newline lies after the root's end, which the
// cutter test relies on.
QByteArray answer(const QByteArray& children, const QByteArray& prolog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") {
    return prolog + "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">" + children +
           "</d:multistatus>\n";
}

// A refused outcome may still hold resources: those delivered before the fault. Both fields
// therefore have to be compared.
struct Outcome {
    std::vector<Resource> resources;
    bool refused = false;
};

// Read whole on this thread: the resources before a fault, and the fault.
Outcome serial(const QByteArray& xml) {
    Outcome o;
    try {
        // Resources are stored as they arrive during feed(), so those before a fault survive the
        // exception.
        MultistatusReader reader([&](Resource&& r) { o.resources.push_back(std::move(r)); });
        reader.feed(xml);
        // Stays inside the try: only finish() tells the reader that no more bytes come, which
        // matters for an answer that breaks off.
        reader.finish();
    } catch (const SourceError&) {
        // Only a SourceError counts as a refusal; another exception leaves the function and fails
        // the test.
        o.refused = true;
    }
    return o;
}

// Cut after every child (pieces of one byte's size), on two workers, fed in parts of `part` bytes.
Outcome parallel(const QByteArray& xml, qsizetype part, int workers = 2, qsizetype pieceBytes = 1) {
    Outcome o;
    try {
        // The first callback packs a Resource into std::any, the second unpacks it by exactly that
        // type. The vector has no lock, so the second must not run on two threads at once.
        ParallelMultistatus reader([](Resource&& r) -> std::any { return std::move(r); },
                                   [&](std::any&& r) { o.resources.push_back(std::any_cast<Resource&&>(std::move(r))); },
                                   workers, pieceBytes);
        // `part` must be above 0 or the loop would not end. The last part may be shorter: 10 bytes
        // in parts of 7 are fed as 7 and 3.
        for (qsizetype at = 0; at < xml.size(); at += part)
            reader.feed(QByteArrayView(xml).sliced(at, std::min(part, xml.size() - at)));
        reader.finish();
    } catch (const SourceError&) {
        o.refused = true;
    }
    return o;
}

// An ASSERT leaves only this helper, so the caller goes on with its next case. The size check must
// come before the loop, which indexes both vectors.
void expectSame(const Outcome& got, const Outcome& want, const std::string& what) {
    ASSERT_EQ(got.refused, want.refused) << what;
    ASSERT_EQ(got.resources.size(), want.resources.size()) << what;
    for (size_t i = 0; i < want.resources.size(); ++i) {
        const Resource &a = got.resources[i], &b = want.resources[i];
        EXPECT_EQ(a.href, b.href) << what;
        EXPECT_EQ(a.status, b.status) << what;
        EXPECT_EQ(a.etag, b.etag) << what;
        EXPECT_EQ(a.addressData, b.addressData) << what;
    }
}

} // namespace

TEST(ParallelMultistatus, GivesWhatTheWholeAnswerGives) {
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += response(i);
    // The cases don't say whether they are refused; that is decided by serial(). Several put
    // "</d:response>" or ">" where it is not markup, which a plain search for end tags would take
    // for a cut.
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"plain responses", answer(many)},
        {"markup in comments, CDATA, instructions and attribute values",
         answer(response(1) + "<!-- </d:response> <d:response> -> - >-->" + response(2, "<x a=\"x>\" b='/>'/>") +
                "<?pi </d:multistatus> ?>" + response(3, "<c:address-data><![CDATA[ > </d:response> ]]></c:address-data>") +
                "text between <![CDATA[ > ]]> children" + response(4))},
        {"empty children and other children of the root",
         answer("<d:sync-token>t1</d:sync-token><x:other xmlns:x=\"urn:x\"/>" + response(1) + "<d:response/>" +
                response(2))},
        {"the default namespace and a prefix declared on a response",
         "<multistatus xmlns=\"DAV:\"><response xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><href>/a</href><propstat>"
         "<status>HTTP/1.1 200 OK</status><prop><c:address-data>X</c:address-data></prop></propstat></response>"
         "<response><href>/b</href><status>HTTP/1.1 404 Not Found</status></response></multistatus>"},
        {"what follows the root's end", answer(response(1)) + "<junk>"},
        {"a byte-order mark", "\xef\xbb\xbf" + answer(response(1) + response(2), "")},
        {"an empty root", "<d:multistatus xmlns:d=\"DAV:\"/>"},
        {"a document type (left whole)",
         answer(response(1) + response(2), "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY e \"x\">]>")},
        {"a prefix no one declared", answer(response(1) + "<d:response><q:href>/x</q:href></d:response>" + response(2))},
        {"a child that does not end", answer(response(1) + "<d:response><d:href>/x</d:href>" + response(2))},
        {"an end tag that does not match", answer(response(1) + "<d:response></d:href>" + response(2))},
        {"an answer that breaks off", answer(many).left(answer(many).size() / 2)},
        {"no multistatus", "<d:other xmlns:d=\"DAV:\">" + response(1) + "</d:other>"},
        {"an end tag before the root", "</d:x>" + answer(response(1))},
        {"a quote that never ends", answer(response(1) + "<d:response a=\"" + response(2))},
    };
    for (const auto& c : cases) {
        const Outcome whole = serial(c.xml);
        // Single bytes split every tag and the byte-order mark across calls, 7 bytes split them at
        // shifting places, and the full size passes the answer in one call.
        for (const qsizetype part : {qsizetype(1), qsizetype(7), c.xml.size()})
            expectSame(parallel(c.xml, part), whole, std::string(c.what) + ", in parts of " + std::to_string(part));
    }
    // The comparisons above would also pass if both readers delivered nothing; this count rules
    // that out for the plain case.
    EXPECT_EQ(serial(answer(many)).resources.size(), 40u) << "the fixture itself";
}

TEST(ParallelMultistatus, CutsBetweenTheRootsChildrenOnly) {
    QByteArray children;
    for (int i = 0; i < 10; ++i)
        children += response(i, "<!-- > </d:response> -->");
    const QByteArray xml = answer(children);
    MultistatusCutter cutter(1);
    std::vector<QByteArray> pieces;
    // Each view points at the loop variable, which is gone after the step, so feed() has to copy
    // what it keeps. Pieces from successive calls gather in one vector.
    for (const char c : xml)
        cutter.feed(QByteArrayView(&c, 1), pieces);
    EXPECT_FALSE(cutter.uncut());
    ASSERT_EQ(pieces.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pieces[i], response(i, "<!-- > </d:response> -->"));
    // Responses 0 and 1 are equally long because their numbers have one digit, hence twice the
    // size of the first. Nothing may be lost between head and pieces.
    EXPECT_EQ(cutter.head() + pieces[0] + pieces[1], answer(children).left(cutter.head().size() + 2 * pieces[0].size()));
    EXPECT_EQ(cutter.takeRest(), "</d:multistatus>") << "up to the root's end, not what follows";
    EXPECT_EQ(cutter.closing(), "</d:multistatus>");

    // Pieces of at least 1 KiB hold several children.
    MultistatusCutter bigger(1024);
    // feed() appends, so the ten pieces from above must go first. A child here is 247 bytes: four
    // make 988, so a piece needs five to reach 1024.
    pieces.clear();
    bigger.feed(xml, pieces);
    ASSERT_FALSE(pieces.empty());
    EXPECT_LT(pieces.size(), 10u);
    EXPECT_GE(pieces.front().size(), 1024);

    // UTF-16 cannot be cut byte-wise: left whole.
    MultistatusCutter utf16(1);
    pieces.clear();
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one.
    utf16.feed(QByteArray("\xff\xfe<\0d\0", 6), pieces);
    EXPECT_TRUE(utf16.uncut());
}

TEST(ParallelMultistatus, AFaultStopsTheReadingInTheAnswersOrder) {
    QByteArray children;
    // Number 12 has an end tag that matches nothing, with sound responses on both sides.
    for (int i = 0; i < 20; ++i)
        children += i == 12 ? QByteArray("<d:response><d:href>/x</d:href></d:wrong></d:response>") : response(i);
    std::vector<QString> hrefs;
    bool refused = false;
    try {
        // With one child per piece and three workers, responses after the faulty one may be parsed
        // before the fault is reached; they still must not be delivered.
        ParallelMultistatus reader([](Resource&& r) -> std::any { return r.href; },
                                   [&](std::any&& href) { hrefs.push_back(std::any_cast<QString>(href)); }, 3, 1);
        reader.feed(answer(children));
        reader.finish();
    } catch (const SourceError& e) {
        refused = e.kind() == SourceError::Kind::Invalid;
    }
    EXPECT_TRUE(refused);
    ASSERT_EQ(hrefs.size(), 12u) << "everything before the faulty response, nothing after it";
    EXPECT_EQ(hrefs.back(), "/book/c11.vcf");

    // The handler's own exception ends the reading; the workers are stopped with it.
    int handled = 0;
    EXPECT_THROW(
        {
            ParallelMultistatus reader([](Resource&& r) -> std::any { return std::move(r); },
                                       [&](std::any&&) {
                                           // Thrown with most of the 200 responses undelivered, so
                                           // the reader is destroyed during unwinding while work
                                           // may be pending.
                                           if (++handled == 5) throw std::runtime_error("enough");
                                       },
                                       3, 1);
            QByteArray many;
            for (int i = 0; i < 200; ++i)
                many += response(i);
            reader.feed(answer(many));
            reader.finish();
        },
        std::runtime_error);
    // Checked after the reader is gone, so a handler call made while it shuts down would show too.
    EXPECT_EQ(handled, 5);
}

TEST(ParallelMultistatus, WithoutWorkersOrPastAHugeChildAllIsReadHere) {
    const QByteArray xml = answer(response(1) + response(2));
    expectSame(parallel(xml, 5, 0), serial(xml), "no workers");

    // A child beyond what is held for cutting: the rest is read as a stream, alike.
    QByteArray huge;
    // Filling with an unknown element takes response 2 well past the limit while it stays
    // well-formed.
    while (huge.size() <= 2 * MultistatusCutter::kMaxChildBytes)
        huge += "<x:unknown xmlns:x=\"urn:x\">some text</x:unknown>";
    const QByteArray big = answer(response(1) + response(2, huge) + response(3));
    expectSame(parallel(big, 64 << 10), serial(big), "a huge child");
    MultistatusCutter cutter(1);
    std::vector<QByteArray> pieces;
    // std::min needs its type spelled out, as 64 << 10 is an int and the remaining size a
    // qsizetype.
    for (qsizetype at = 0; at < big.size(); at += 64 << 10)
        cutter.feed(QByteArrayView(big).sliced(at, std::min<qsizetype>(64 << 10, big.size() - at)), pieces);
    EXPECT_TRUE(cutter.uncut());
    EXPECT_EQ(pieces.size(), 1u) << "the first response only";
}
