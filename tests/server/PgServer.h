#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A PostgreSQL server of the test's own: initdb and pg_ctl in a scratch
// directory, as an unprivileged user (nobody when the tests run as root),
// listening only on a Unix socket in that directory.
class PgServer {
  public:
    // Nothing, with why in `whyNot`, when PostgreSQL is not installed or does not start.
    static std::unique_ptr<PgServer> start(QString &whyNot);
    ~PgServer();

    QString conninfo() const;
    bool stop();
    bool restart();
    // Empties the database between tests.
    bool reset();

  private:
    PgServer() = default;
    bool run(const QStringList &args, QString *output = nullptr) const;
    QTemporaryDir dir_;
    QString bin_;
    bool asNobody_ = false;
    bool running_ = false;
};
