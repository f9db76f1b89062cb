/*
 * Decides whether an online ranking is in use and brings in the part that talks to it when part()
 * is first called. The server text is turned into base_, and its validity is what on() reports and
 * what posting() checks before building a run's body. part() takes an entry from the replaceable
 * source or from the module beside the executable, checks its build, and lets it create the part
 * with this object as host. The result of that one attempt, good or bad, stands for the object's
 * life.
 */
#include "Online.h"

#include "AboutLinks.h"
#include "RunPost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Built on first use, so setSource() can be called at any time. While it is empty, part() falls
// back to loadModule().
OnlineRanking::Source &source() {
    static OnlineRanking::Source s;
    return s;
}

// The module is never unloaded: its part's thread and Qt's types outlive any point to unload it.
const online::Entry *loadModule(QString *problem) {
    const QString path = OnlineRanking::modulePath();
    if (path.isEmpty()) {
        *problem = QCoreApplication::translate("OnlineRanking", "ゲームの実行ファイルの場所がわかりません。");
        return nullptr;
    }
    // RTLD_NOW resolves the module's functions here, so a missing one is a load error with a
    // reason instead of a crash at a later call.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *problem = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    using EntryFunction = const online::Entry *(*)();
    const auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, QUIB_ONLINE_ENTRY));
    if (!entry) {
        *problem = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    return entry();
}

} // namespace

OnlineRanking::OnlineRanking(const fileio::Directory &folder, QString historyPath, const Settings &settings)
    : folder_(folder), historyPath_(std::move(historyPath)), server_(settings.RankingServer),
      name_(settings.RankingName), base_(online::serverBase(settings.RankingServer)) {}

OnlineRanking::~OnlineRanking() = default;

QString OnlineRanking::folder() const {
    return folder_.path();
}

QString OnlineRanking::keep(const QString &server, const QString &name) {
    server_ = server;
    name_ = name;
    base_ = online::serverBase(server);
    // Read again before saving, so that only the two ranking values change and the rest of the
    // file's settings stay.
    Settings settings = readSettings(folder_, SettingsFileName);
    settings.RankingServer = server_;
    settings.RankingName = name_;
    const SettingsSave saved = saveSettings(folder_, SettingsFileName, settings);
    return saved.status.ok ? QString() : saved.status.reason();
}

std::optional<historydb::Posting> OnlineRanking::posting(const TRankRecord &record,
                                                         const QDateTime &localMoment) const {
    if (!on())
        return std::nullopt;
    // The same key goes into the posting and into its body, so the two must come from one call.
    const QString key = online::newRunKey();
    return historydb::Posting{key, online::runBody(record, localMoment, QStringLiteral(QUIB_VERSION_TEXT), key)};
}

void OnlineRanking::runWritten() {
    if (part_)
        part_->runWritten();
}

online::Part *OnlineRanking::part() {
    if (tried_)
        return part_.get();
    // Set before the attempt, so a failure is remembered too: later calls return null and problem_
    // keeps its reason.
    tried_ = true;
    QString why;
    const online::Entry *entry = source() ? source()(&why) : loadModule(&why);
    // Checked before create(), since C++ objects cross this border and both sides must agree on
    // their layout.
    if (entry && (entry->version != online::PartVersion || qstrcmp(entry->build, QUIB_ONLINE_BUILD) != 0)) {
        why = QCoreApplication::translate("OnlineRanking", "%1 は別のビルドのものです（%2。このゲームは %3）。")
                  .arg(QDir::toNativeSeparators(modulePath()),
                       QString::fromUtf8(entry->build) + QLatin1Char('/') + QString::number(entry->version),
                       QStringLiteral(QUIB_ONLINE_BUILD) + QLatin1Char('/') + QString::number(online::PartVersion));
        entry = nullptr;
    }
    if (!entry) {
        problem_ = why;
        return nullptr;
    }
    part_.reset(entry->create(*this));
    return part_.get();
}

void OnlineRanking::setSource(Source s) {
    source() = std::move(s);
}

QString OnlineRanking::modulePath() {
    // The executable's own place only: never the current directory or the environment.
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // readlink() adds no terminator and cuts a long path silently, so a result that fills the
    // buffer counts as unknown.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe))
        return {};
    const QString dir = QFileInfo(QFile::decodeName(QByteArray(exe, static_cast<int>(n)))).absolutePath();
    return QDir::cleanPath(dir + QStringLiteral("/" QUIB_ONLINE_MODULE_DIR "/quib-online.so"));
}
