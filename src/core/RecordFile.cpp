#include "RecordFile.h"

#include "NumberFormat.h"
#include "ShiftJis.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 RecordSize = TRankRecord::Size;
// Records read and merged between two calls of the progress callback: small
// enough for the window to repaint often, large enough for few system calls.
constexpr qint64 BlockRecords = 1024;
constexpr int ListNameWidth = 16;

QString lengthProblem(qint64 size) {
    return QCoreApplication::translate("RecordFile",
                                       "ファイルの長さ %1 バイトが、記録の長さ %2 バイトの倍数ではありません。")
        .arg(size)
        .arg(RecordSize);
}

RecordImport failed(const QString &problem, int error = 0) {
    RecordImport result;
    result.kind = RecordImport::Failed;
    result.problem = problem;
    result.error = error;
    return result;
}

// Closes the descriptor on every way out of the import.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

QString recordListLine(int rank, const TRankRecord &record, QChar decimalPoint) {
    const QByteArray name = record.shownNameBytes();
    const auto padding = std::max<qsizetype>(0, ListNameWidth - name.size());
    return QCoreApplication::translate("RecordFile", "%1位 ").arg(rank, 2, 10, QLatin1Char('0')) + sjis::decode(name) +
           QString(padding, QLatin1Char(' ')) + QLatin1Char(' ') +
           numfmt::fixedQuotient(record.Time, 1000, 3, 6, decimalPoint);
}

int mergeIncoming(WorkRankingTable &work) {
    TRankRecord &incoming = work[IncomingSlot];
    // A later reader must never meet a length its field cannot hold.
    incoming.NameLength = std::min<uint8_t>(incoming.NameLength, TRankRecord::NameCapacity);
    incoming.DateTextLength = std::min<uint8_t>(incoming.DateTextLength, TRankRecord::DateTextCapacity);

    int n = RankCount;
    while (n >= 1 && work[n].Time > incoming.Time) {
        work[n + 1] = work[n];
        --n;
    }
    while (n >= 1 && work[n].Time == incoming.Time && work[n].Miss > incoming.Miss) {
        work[n + 1] = work[n];
        --n;
    }
    work[n + 1] = incoming;
    return n + 1;
}

QByteArray exportRecordBytes(const WorkRankingTable &work, QList<int> ranks) {
    QByteArray out;
    for (int rank = 1; rank <= RankCount; ++rank)
        if (ranks.contains(rank))
            out += work[rank].toBytes();
    return out;
}

RecordImport importRecordFile(const QString &path, WorkRankingTable &work, const ImportProgress &progress) {
    // Non-blocking so that a FIFO in the file's place cannot hang the window.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return failed(QString(), errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failed(QString(), errno);
    if (!S_ISREG(st.st_mode))
        return failed(QCoreApplication::translate("RecordFile", "記録ファイルではありません。"));

    WorkRankingTable merged = work;
    RecordImport result;
    std::vector<char> block(static_cast<size_t>(BlockRecords * RecordSize));
    size_t filled = 0; // bytes of the block not merged yet
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), block.data() + filled, block.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(QString(), errno);
        }
        total += n;
        filled += static_cast<size_t>(n);
        const size_t whole = filled / RecordSize * RecordSize;
        if (n == 0 || filled == block.size()) {
            for (size_t at = 0; at < whole; at += RecordSize) {
                merged[IncomingSlot] = TRankRecord::fromBytes(block.data() + at);
                if (mergeIncoming(merged) <= RankCount)
                    result.reached = true;
                ++result.records;
            }
            std::copy(block.begin() + static_cast<std::ptrdiff_t>(whole),
                      block.begin() + static_cast<std::ptrdiff_t>(filled), block.begin());
            filled -= whole;
            if (n == 0)
                break;
            if (progress && !progress(total, st.st_size)) {
                RecordImport abandoned;
                abandoned.kind = RecordImport::Abandoned;
                return abandoned;
            }
        }
    }
    // What is left short of a record cannot be read; the records before it are
    // merged as they were read.
    if (filled != 0) {
        if (result.records == 0)
            return failed(lengthProblem(total));
        result.kind = RecordImport::Partial;
        result.problem = lengthProblem(total);
    }
    work = merged;
    return result;
}
