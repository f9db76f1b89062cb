#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// A child process with its stdin and stdout on pipes; killed if it is still
// running when this goes (finish() lets it end on its own).
struct ChildProcess {
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid = -1;
    int in = -1, out = -1;

    // `program` started with `args`; an empty `arg` is no argument.
    ChildProcess(const char *program, const QString &arg)
        : ChildProcess(program, arg.isEmpty() ? QStringList() : QStringList{arg}) {}
    ChildProcess(const char *program, const QStringList &args) {
        // Close-on-exec, so that a child started later holds no end of this one's
        // pipes: closing its stdin must reach it.
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<QByteArray> encoded;
        for (const QString &arg : args)
            encoded.push_back(QFile::encodeName(arg));
        std::vector<char *> argv{const_cast<char *>(program)};
        for (QByteArray &a : encoded)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
    }
    ~ChildProcess() {
        if (in >= 0)
            ::close(in);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            ::close(out);
    }
    // What it wrote until it had written a whole line (or `timeoutMs` passed).
    QByteArray line(int timeoutMs = 30000) {
        QByteArray got;
        pollfd p{out, POLLIN, 0};
        char c;
        while (!got.endsWith('\n') && ::poll(&p, 1, timeoutMs) > 0 && ::read(out, &c, 1) == 1)
            got += c;
        return got;
    }
    // Writes all of `text` to its stdin; false when it could not.
    bool send(const QByteArray &text) {
        return in >= 0 && ::write(in, text.constData(), static_cast<size_t>(text.size())) == text.size();
    }
    // Closes its stdin and waits for its end; its exit status.
    int finish() {
        ::close(in);
        in = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
