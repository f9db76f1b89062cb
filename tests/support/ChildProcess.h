#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process with its stdin and stdout on pipes.
struct ChildProcess {
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid = -1;
    int in = -1, out = -1;

    ChildProcess(const char *program, const QString &arg) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const QByteArray a = QFile::encodeName(arg);
        char *const argv[] = {const_cast<char *>(program), a.isEmpty() ? nullptr : const_cast<char *>(a.data()),
                              nullptr};
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0)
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
