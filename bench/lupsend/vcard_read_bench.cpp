// What every sync does with the cards it read, from one .vcf file of 10 000 and of 100 000 cards:
// reading the cards, the person rules (many equal names among them) and the change list against the
// list last sent. The cost per card must not grow with the number of cards.
// Beside it, for comparison, the floor of any step that looks names up: the cards' names put into a
// hash table and each looked up once. On a machine whose caches hold the tables for 10 000 cards but
// not for 100 000, that floor grows per card as well, with the same instructions per card.
#include "BenchReport.h"
#include "sources/PersonRules.h"
#include "sources/VCard.h"
#include "sync/ListChanges.h"

#include <QDate>
#include <QHash>

using namespace lup::send;

namespace {

// Cards as an address book holds them: each name shared by four contacts, and one name shared by
// one card in a hundred, so that the largest group of equal names grows with the book.
QByteArray book(int cards) {
    QByteArray text;
    text.reserve(qsizetype(cards) * 110);
    for (int i = 0; i < cards; ++i) {
        const bool same = i % 100 == 0;
        const int k = same ? i / 100 : i; // the shared name's cards each get a date of their own
        const QByteArray name = same ? QByteArray("Same Name") : "Name " + QByteArray::number(i % (cards / 4));
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + QByteArray::number(i) + "\r\nFN:" + name +
                "\r\nBDAY:" + QByteArray::number(1940 + k % 80) + "-" + QByteArray::number(101 + (k / 80) % 12).mid(1) +
                "-" + QByteArray::number(101 + (k / 960 + k) % 28).mid(1) + "\r\nEND:VCARD\r\n";
    }
    return text;
}

void BM_ReadRulesChanges(benchmark::State& state) {
    const int cards = int(state.range(0));
    const QByteArray data = book(cards);
    const PersonRules rules{QDate(2026, 12, 16), true};
    Persons last = readVCards(data);
    applyPersonRules(last, rules);
    for (auto _ : state) {
        Persons persons = readVCards(data);
        applyPersonRules(persons, rules);
        const ListChanges changes = compareLists(last.persons, persons.persons);
        benchmark::DoNotOptimize(changes.added);
        if (persons.persons.size() != size_t(cards)) state.SkipWithError("cards lost");
    }
}

// The names as the persons hold them (each its own string), into a hash table and looked up again.
void BM_NameHash(benchmark::State& state) {
    const int cards = int(state.range(0));
    const Persons persons = readVCards(book(cards));
    for (auto _ : state) {
        QHash<QString, int> names;
        for (const Person& p : persons.persons)
            names.insert(p.name, p.day);
        int sum = 0;
        for (const Person& p : persons.persons)
            sum += names.value(p.name);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_NameHash)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadRulesChanges)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lup::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.reportCpu("reading cards, person rules, change list, 100 000 / 10 000 cards from one file, per card",
                       "BM_ReadRulesChanges/100000/min_time:2.000", "BM_ReadRulesChanges/10000/min_time:2.000", 1.1,
                       0.1, "ms cpu per 10 000 cards");
    reporter.reportCpu("a bare hash table of the cards' names (insert, look up), 100 000 / 10 000 cards, per card",
                       "BM_NameHash/100000/min_time:1.000", "BM_NameHash/10000/min_time:1.000", 0, 0.1,
                       "ms cpu per 10 000 cards");
    // The growth of the whole against the floor's, both per card and from this run: what the code adds
    // to what the machine's caches cost at the larger size.
    const auto growth = [&](const std::string& name, const char* arg) {
        const double large = reporter.times(name + "/100000/min_time:" + arg).cpu;
        const double small = reporter.times(name + "/10000/min_time:" + arg).cpu;
        return small > 0 ? large / small / 10 : 0.0;
    };
    const double whole = growth("BM_ReadRulesChanges", "2.000"), floor = growth("BM_NameHash", "1.000");
    if (whole > 0 && floor > 0)
        lup::bench::report({"growth per card from 10 000 to 100 000 cards / that of a bare hash table of the names",
                            whole, floor, "× per card", 1.1, "CPU times of this run"});
    benchmark::Shutdown();
    return 0;
}
