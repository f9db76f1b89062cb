#include "GameSide.h"

#include "FileErrorText.h"
#include "Fonts.h"
#include "Ranking.h"
#include "RunPost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace online {

namespace {

GameSide::Source &source() {
    static GameSide::Source s;
    return s;
}

QString &pathSet() {
    static QString path;
    return path;
}

// The player's own group, named as the player and with no other member, which
// a umask of 002 lets write every folder the player makes: it is the player alone.
bool playersOwnGroup(gid_t gid) {
    const passwd *me = getpwuid(geteuid());
    if (gid != getegid() || !me)
        return false;
    const QByteArray name(me->pw_name);
    const group *g = getgrgid(gid);
    if (!g || name != g->gr_name)
        return false;
    for (char **member = g->gr_mem; *member; ++member)
        if (name != *member)
            return false;
    return true;
}

// Why code at `real` (a path with no links left in it) could be another user's:
// the file and every folder above it must be root's or the player's and written
// by no one else, as the dynamic loader asks of the places it trusts. A folder
// others may write to is safe only with the sticky bit (as /tmp), where nobody
// can replace an entry that is not theirs. Empty when it is safe.
QString unsafeBecause(const QByteArray &real) {
    const uid_t me = geteuid();
    QByteArray at = real;
    for (bool file = true;; file = false) {
        struct stat st {};
        if (lstat(at.constData(), &st) != 0)
            return QFile::decodeName(at) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        const QString shown = QFile::decodeName(at);
        if (file ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            return QCoreApplication::translate("GameSide", "%1 は通常のファイルではありません。").arg(shown);
        if (st.st_uid != 0 && st.st_uid != me) {
            const QString owner = QFileInfo(shown).owner();
            return QCoreApplication::translate("GameSide", "%1 はほかのユーザー（%2）のものです。")
                .arg(shown, owner.isEmpty() ? QString::number(st.st_uid) : owner);
        }
        const mode_t othersWrite = S_IWOTH | (playersOwnGroup(st.st_gid) ? 0 : S_IWGRP);
        if ((st.st_mode & othersWrite) && (file || !(st.st_mode & S_ISVTX)))
            return QCoreApplication::translate("GameSide", "%1 はほかのユーザーも書き換えられます。").arg(shown);
        if (at == "/")
            return {};
        const qsizetype slash = at.lastIndexOf('/');
        at.truncate(slash > 0 ? slash : 1);
    }
}

// The poster's queue: a store of its own on the history, which it never makes,
// and whose problems are not the player's to see (the poster says what it met).
class HistoryQueue : public PostQueue {
  public:
    explicit HistoryQueue(QString path) : path_(std::move(path)) {}

    Opened open() override {
        if (!store_) {
            if (!QFileInfo::exists(path_))
                return Opened::NoHistory;
            store_ = std::make_unique<historydb::HistoryStore>(path_, 250);
        }
        if (store_->state() != historydb::HistoryStore::State::Open)
            store_->open(RankingTable{});
        store_->forgetProblem();
        if (store_->state() == historydb::HistoryStore::State::Open)
            return Opened::Open;
        return store_->locked() ? Opened::Locked : Opened::Failed;
    }
    std::optional<QueueCounts> counts() override { return store_ ? forgetting(store_->queueCounts()) : std::nullopt; }
    NextPost next() override { return store_ ? forgetting(store_->nextPost()) : NextPost{}; }
    bool markPosted(const QString &key) override { return store_ && forgetting(store_->markPosted(key)); }
    bool markRejected(const QString &key, const QString &reason) override {
        return store_ && forgetting(store_->markRejected(key, reason));
    }

  private:
    template <typename T> T forgetting(T answer) {
        store_->forgetProblem();
        return answer;
    }

    QString path_;
    std::unique_ptr<historydb::HistoryStore> store_;
};

} // namespace

// The module is never unloaded: its poster's thread and Qt's types outlive any point to unload it.
const Entry *GameSide::loadModule(const QString &path, QString *problem, bool *unsafe) {
    if (path.isEmpty()) {
        *problem = QCoreApplication::translate("GameSide", "ゲームの実行ファイルの場所がわかりません。");
        return nullptr;
    }
    // The file the links lead to is the one checked and the one loaded: only its
    // owner or root can change what is there in between.
    char *resolved = realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        *problem = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const QByteArray real(resolved);
    std::free(resolved);
    if (const QString why = unsafeBecause(real); !why.isEmpty()) {
        *problem = QCoreApplication::translate(
                       "GameSide", "%1 は、あなたか root しか書き換えられない場所にないため、読み込みません。")
                       .arg(QDir::toNativeSeparators(path)) +
                   QLatin1Char('\n') + why;
        if (unsafe)
            *unsafe = true;
        return nullptr;
    }
    void *handle = dlopen(real.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *problem = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    using EntryFunction = const Entry *(*)();
    const auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, QUIB_ONLINE_ENTRY));
    if (!entry) {
        *problem = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    return entry();
}

std::unique_ptr<PostQueue> historyQueue(const QString &historyPath) {
    return std::make_unique<HistoryQueue>(historyPath);
}

GameSide::GameSide(const fileio::Directory &folder, QString historyPath, const Settings &settings)
    : folder_(folder), historyPath_(std::move(historyPath)), server_(settings.RankingServer),
      name_(settings.RankingName), keptServer_(server_), keptName_(name_),
      base_(online::serverBase(settings.RankingServer)) {}

GameSide::~GameSide() = default;

QString GameSide::folder() const {
    return folder_.path();
}

std::unique_ptr<PostQueue> GameSide::postQueue() const {
    return historyQueue(historyPath_);
}

QFont GameSide::font(int pixelSize) const {
    return controls::uiFont(pixelSize);
}

QStringList GameSide::unstorableCharacters(const QString &name) const {
    return ::unstorableCharacters(name);
}

QUrl GameSide::serverBase(const QString &address) const {
    return online::serverBase(address);
}

QString GameSide::keep(const QString &server, const QString &name) {
    server_ = server;
    name_ = name;
    base_ = online::serverBase(server);
    Settings settings = readSettings(folder_, SettingsFileName);
    settings.RankingServer = server_;
    settings.RankingName = name_;
    const SettingsSave saved = saveSettings(folder_, SettingsFileName, settings);
    if (!saved.status.ok)
        return fileio::describeError(saved.status.error);
    keptServer_ = server_;
    keptName_ = name_;
    return {};
}

std::optional<historydb::Posting> GameSide::posting(const TRankRecord &record, const QDateTime &localMoment) const {
    if (!on())
        return std::nullopt;
    const QString key = online::newRunKey();
    return historydb::Posting{key, online::runBody(record, localMoment, QStringLiteral(QUIB_GAME_VERSION), key)};
}

void GameSide::runWritten() {
    if (module_)
        module_->runWritten();
}

Module *GameSide::module() {
    if (tried_)
        return module_.get();
    tried_ = true;
    QString why;
    const Entry *entry = source() ? source()(&why) : loadModule(modulePath(), &why, &unsafe_);
    if (entry && (entry->version != BoundaryVersion || qstrcmp(entry->build, QUIB_ONLINE_BUILD) != 0)) {
        why = QCoreApplication::translate("GameSide", "%1 は別のビルドのものです（%2。このゲームは %3）。")
                  .arg(QDir::toNativeSeparators(modulePath()),
                       QString::fromUtf8(entry->build) + QLatin1Char('/') + QString::number(entry->version),
                       QStringLiteral(QUIB_ONLINE_BUILD) + QLatin1Char('/') + QString::number(BoundaryVersion));
        entry = nullptr;
    }
    if (!entry) {
        problem_ = why;
        return nullptr;
    }
    module_.reset(entry->create(*this));
    return module_.get();
}

void GameSide::setSource(Source s) {
    source() = std::move(s);
}

void GameSide::setModulePath(QString path) {
    pathSet() = std::move(path);
}

QString GameSide::modulePath() {
    if (!pathSet().isEmpty())
        return pathSet();
    // The executable's own place only: never the current directory or the environment.
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe))
        return {};
    const QString dir = QFileInfo(QFile::decodeName(QByteArray(exe, static_cast<int>(n)))).absolutePath();
    return QDir::cleanPath(dir + QStringLiteral("/" QUIB_ONLINE_MODULE_DIR "/quib-online.so"));
}

} // namespace online
