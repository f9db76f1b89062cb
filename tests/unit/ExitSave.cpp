// One game's ranking from start to exit, for the tests that run two of them in
// one directory: loads the data file of the current directory, then reads
// commands from stdin, one a line:
//   rank NAME TIME    a run of TIME ms ranks in under NAME
//   rename ROW NAME   renames the entry of slot ROW
//   save              the exit's save of the data file, then the program ends
// It writes "loaded" once the file is read and "saved MERGED ok|failed [RANK...]"
// after the save, with the ranks it could not be sure of.
// Arguments: how long the save waits for the directory's lock (ms), and how long
// each temporary file's creation takes (ms), as on a slow disk.
#include "DataFile.h"
#include "FileLock.h"
#include "FileReplace.h"

#include <QDir>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class SlowOps : public fileio::FileOps {
  public:
    explicit SlowOps(int ms) : ms_(ms) {}
    int openat(int dir, const char *name, int flags, mode_t mode) override {
        if ((flags & O_CREAT) && name[0] == '.')
            std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        return FileOps::openat(dir, name, flags, mode);
    }

  private:
    int ms_;
};

void say(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    const int lockWaitMs = argc > 1 ? std::atoi(argv[1]) : 5000;
    SlowOps ops(argc > 2 ? std::atoi(argv[2]) : 0);
    const QString now = QStringLiteral("2001/02/03 04:05:06");

    const fileio::Directory home(QDir::currentPath());
    RankingTable table;
    const DataLoad load = loadDataFile(home, DataFileName, table, now);
    const DataAtStart start{load.bytes, load.kind == DataLoad::Failed || load.kind == DataLoad::Unreadable, table};
    say("loaded");

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string command, name;
        in >> command;
        if (command == "rank") {
            int32_t time = 0;
            in >> name >> time;
            RunResult run{time, 0, {}};
            for (size_t k = 0; k < run.SplitTime.size(); ++k)
                run.SplitTime[k] = static_cast<int32_t>(time * static_cast<int64_t>(k + 1) / 26);
            RankInDialogs dialogs;
            dialogs.now = [&] { return now; };
            dialogs.askName = [&](const QString &, const QString &) { return QString::fromStdString(name); };
            dialogs.tell = [](const QString &) {};
            rankIn(table, run, dialogs);
        } else if (command == "rename") {
            int row = 0;
            in >> row >> name;
            table[row].setName(QString::fromStdString(name));
        } else if (command == "save") {
            const fileio::DirectoryLock lock(home, lockWaitMs);
            if (lock.held())
                fileio::removeLeftoverTemporaries(home, {DataFileName});
            const ExitSave exit = saveDataAtExit(home, DataFileName, table, start, lock.held(), ops);
            std::string unsure;
            for (int rank : exit.unsure)
                unsure += " " + std::to_string(rank);
            say("saved " + std::to_string(exit.merged) + " " + (exit.save.status.ok ? "ok" : "failed") + unsure);
            return exit.save.status.ok ? 0 : 1;
        }
    }
    return 2;
}
