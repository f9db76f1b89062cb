// Another program holding the history: takes an exclusive lock on the database
// given, says "locked" on stdout, and keeps it until its stdin closes.
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: quib_history_lock DATABASE\n", stderr);
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "no lock: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
