// Helper of the fault runs: holds another process's exclusive lock on a database file, and checks a
// file after a fault (integrity and a digest of the birthday list).
//   faults_db lock DBPATH      takes an exclusive lock, prints "locked", holds it until stdin closes
//   faults_db check DBPATH     prints "integrity=<result> rows=<n> digest=<hex>" (the list in _id order)
//   faults_db list N PREFIX D  prints a list of N persons named PREFIX1.., all born on the date text D
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

int fail(const char* what, sqlite3* db) {
    std::fprintf(stderr, "faults_db: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    sqlite3_close(db);
    return 1;
}

// FNV-1a over the bytes, with a separator after each value so that values cannot run together.
void mix(uint64_t& h, const unsigned char* text, int size) {
    for (int i = 0; i < size; ++i) {
        h ^= text[i];
        h *= 1099511628211ull;
    }
    h ^= 0x1f;
    h *= 1099511628211ull;
}

int lock(const char* path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail("open", db);
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("lock", db);
    std::printf("locked\n");
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int check(const char* path) {
    sqlite3* db = nullptr;
    // Read and write, as the application opens it: a journal left by a killed writer is rolled back here.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return fail("open", db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    std::string integrity;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) return fail("check", db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (!integrity.empty()) integrity += ';';
        integrity += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    if (sqlite3_prepare_v2(db, "SELECT Name, Birthday, NoYear FROM Birthdays ORDER BY _id", -1, &stmt, nullptr) !=
        SQLITE_OK)
        return fail("read", db);
    uint64_t digest = 14695981039346656037ull;
    long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < 3; ++c)
            mix(digest, sqlite3_column_text(stmt, c), sqlite3_column_bytes(stmt, c));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::printf("integrity=%s rows=%ld digest=%016llx\n", integrity.c_str(), rows,
                static_cast<unsigned long long>(digest));
    return 0;
}

int list(long count, const char* prefix, const char* date) {
    for (long i = 1; i <= count; ++i)
        std::printf("%s%ld;%s;%d;", prefix, i, date, int(i % 2));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) return lock(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "list") == 0) return list(std::atol(argv[2]), argv[3], argv[4]);
    std::fprintf(stderr, "usage: faults_db lock|check DBPATH | list N PREFIX DATE\n");
    return 2;
}
