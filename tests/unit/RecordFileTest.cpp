#include "RecordFile.h"
#include "RankingBuilder.h"
#include "ShiftJis.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>

#include <limits>
#include <vector>

namespace {

// The names of slots 1..last, separated by spaces.
std::string namesOf(const WorkRankingTable &w, int last = OverflowSlot) {
    QStringList out;
    for (int i = 1; i <= last; ++i)
        out << w[i].name();
    return out.join(QLatin1Char(' ')).toStdString();
}

} // namespace

struct LineCase {
    const char *why;
    int rank;
    const char *name;
    int32_t time;
    const char *expected;
};

void PrintTo(const LineCase &c, std::ostream *os) {
    *os << c.why;
}

class ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLine, PadsTheNameToSixteenBytesAndRightAlignsTheTime) {
    const LineCase c = GetParam();
    TRankRecord r = makeRecord(QString::fromUtf8(c.name), c.time);
    const QString line = recordListLine(c.rank, r, QLatin1Char('.'));
    EXPECT_EQ(line.toStdString(), c.expected) << c.why;
    // Lines of times under 100 s are 28 bytes wide, so their columns line up.
    if (c.time >= 0 && c.time < 100000) {
        EXPECT_EQ(sjis::encode(line).size(), 28) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListLine,
    ::testing::Values(
        LineCase{"three letters: 13 spaces, the separator, then the time padded to six", 1, "ABC", 987,
                 "01位 ABC               0.987"},
        LineCase{"未登録 is 6 bytes: 10 spaces of padding", 10, "未登録", 99999, "10位 未登録           99.999"},
        LineCase{"eight full-width characters fill the 16 bytes: no padding", 2, "あいうえおかきく", 4321,
                 "02位 あいうえおかきく  4.321"},
        LineCase{"half-width katakana count one byte each", 3, "ｱｲｳ", 12345, "03位 ｱｲｳ              12.345"},
        LineCase{"an empty name is all padding", 4, "", 0, "04位                   0.000"},
        LineCase{"a time wider than six characters is not cut", 5, "x", 123456, "05位 x                123.456"},
        LineCase{"a negative time keeps its sign", 6, "neg", -1500, "06位 neg              -1.500"}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(ListLineText, UsesTheLocalesDecimalSeparatorAndCapsABadNameLength) {
    TRankRecord r = makeRecord(QStringLiteral("ABCDEFGHIJKLMNOP"), 9876);
    r.NameLength = 200; // from a damaged file: only the 16 bytes of the field are shown
    EXPECT_EQ(recordListLine(7, r, QLatin1Char(',')).toStdString(), "07位 ABCDEFGHIJKLMNOP  9,876");
    // A short name's field holds padding after it: the name stops there, and its time stays in its column.
    for (const uint8_t length : {uint8_t(200), uint8_t(255)}) {
        TRankRecord shortName = makeRecord(QStringLiteral("Taro"), 9876);
        shortName.NameLength = length;
        EXPECT_EQ(recordListLine(7, shortName, QLatin1Char('.')).toStdString(), "07位 Taro              9.876");
    }
}

struct MergeCase {
    const char *why;
    std::vector<std::pair<int32_t, int32_t>> incoming; // time, misses; named N1, N2, ...
    std::vector<int> landed;                           // the slot each one lands in
    const char *after;                                 // names of slots 1..11 afterwards
};

void PrintTo(const MergeCase &c, std::ostream *os) {
    *os << c.why;
}

class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, PlacesRecordsByTimeThenMissesBelowEqualOnes) {
    const MergeCase c = GetParam();
    WorkRankingTable w = spacedWork();
    std::vector<int> landed;
    for (size_t i = 0; i < c.incoming.size(); ++i) {
        w[IncomingSlot] = makeRecord(QStringLiteral("N%1").arg(i + 1), c.incoming[i].first, c.incoming[i].second);
        landed.push_back(mergeIncoming(w));
    }
    EXPECT_EQ(landed, c.landed) << c.why;
    EXPECT_EQ(namesOf(w), c.after) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    ::testing::Values(
        MergeCase{"equal to rank 10 in time and misses stays out, in the overflow slot",
                  {{19000, 2}},
                  {11},
                  "P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 N1"},
        MergeCase{"one millisecond less reaches rank 10 and pushes the old one to the overflow slot",
                  {{18999, 2}},
                  {10},
                  "P1 P2 P3 P4 P5 P6 P7 P8 P9 N1 P10"},
        MergeCase{"the time of rank 10 with one miss fewer reaches rank 10",
                  {{19000, 1}},
                  {10},
                  "P1 P2 P3 P4 P5 P6 P7 P8 P9 N1 P10"},
        MergeCase{"the time of rank 10 with one miss more stays out",
                  {{19000, 3}},
                  {11},
                  "P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 N1"},
        MergeCase{"equal to rank 3 goes below it", {{12000, 2}}, {4}, "P1 P2 P3 N1 P4 P5 P6 P7 P8 P9 P10"},
        MergeCase{"three records of which only the first reaches",
                  {{9000, 0}, {99999, 0}, {50000, 0}},
                  {1, 11, 11},
                  "N1 P1 P2 P3 P4 P5 P6 P7 P8 P9 N3"},
        MergeCase{"each later record is compared with the table as the earlier ones left it",
                  {{15500, 0}, {15500, 0}},
                  {7, 8},
                  "P1 P2 P3 P4 P5 P6 N1 N2 P7 P8 P9"},
        // Signed 32-bit comparisons: a negative time, or the most negative one, is the best.
        MergeCase{"a negative time is the best", {{-5, 0}}, {1}, "N1 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10"},
        MergeCase{"the most negative time is the best",
                  {{std::numeric_limits<int32_t>::min(), 0}},
                  {1},
                  "N1 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10"},
        MergeCase{"negative misses beat two at the same time", {{14000, -1}}, {5}, "P1 P2 P3 P4 N1 P5 P6 P7 P8 P9 P10"},
        MergeCase{"the largest time stays out",
                  {{std::numeric_limits<int32_t>::max(), 0}},
                  {11},
                  "P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 N1"}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(MergeRecord, ClampsLengthBytesAndKeepsEveryOtherByte) {
    WorkRankingTable w = spacedWork();
    TRankRecord in = makeRecord(QStringLiteral("ABCDEFGHIJKLMNOP"), 5000, 1);
    in.NameLength = 200;
    in.DateTextLength = 26;
    in.Gap1[1] = 0x7E;
    in.Gap2[0] = 0x5A;
    w[IncomingSlot] = in;
    ASSERT_EQ(mergeIncoming(w), 1);
    TRankRecord expected = in;
    expected.NameLength = 16;
    expected.DateTextLength = 25;
    EXPECT_EQ(w[1], expected);
    // A length within the capacity is left alone.
    w[IncomingSlot] = makeRecord(QStringLiteral("short"), 4000);
    w[IncomingSlot].DateTextLength = 25;
    const TRankRecord kept = w[IncomingSlot];
    ASSERT_EQ(mergeIncoming(w), 1);
    EXPECT_EQ(w[1], kept);
}

TEST(ExportBytes, WriteTheChosenRanksInRankOrderOnce) {
    const WorkRankingTable w = spacedWork();
    EXPECT_EQ(exportRecordBytes(w, {7, 2, 5}), w[2].toBytes() + w[5].toBytes() + w[7].toBytes());
    EXPECT_EQ(exportRecordBytes(w, {3, 3}), w[3].toBytes());
    EXPECT_EQ(exportRecordBytes(w, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), recordsToBytes(w.entries.data(), 10));
    EXPECT_TRUE(exportRecordBytes(w, {}).isEmpty());
}

TEST(ImportFile, AnEmptyFileIsReadAndReachesNothing) {
    ScratchDirectory dir;
    dir.write(QStringLiteral("empty.QBX"), QByteArray());
    WorkRankingTable w = spacedWork();
    const RecordImport result = importRecordFile(dir.path(QStringLiteral("empty.QBX")), w);
    EXPECT_EQ(result.kind, RecordImport::Imported);
    EXPECT_EQ(result.records, 0);
    EXPECT_FALSE(result.reached);
    EXPECT_EQ(namesOf(w, IncomingSlot), namesOf(spacedWork(), IncomingSlot));
}

TEST(ImportFile, TheSameFileTwiceGivesDuplicates) {
    ScratchDirectory dir;
    const TRankRecord a = makeRecord(QStringLiteral("A"), 9000, 0);
    const TRankRecord b = makeRecord(QStringLiteral("B"), 12500, 0);
    dir.write(QStringLiteral("two.QBX"), recordBytes({a, b}));
    WorkRankingTable w = spacedWork();
    for (int round = 0; round < 2; ++round) {
        const RecordImport result = importRecordFile(dir.path(QStringLiteral("two.QBX")), w);
        EXPECT_EQ(result.kind, RecordImport::Imported);
        EXPECT_EQ(result.records, 2);
        EXPECT_TRUE(result.reached);
    }
    EXPECT_EQ(namesOf(w), std::string("A A P1 P2 P3 B B P4 P5 P6 P7"));
    EXPECT_EQ(w[1], a); // whole records, byte for byte
    EXPECT_EQ(w[IncomingSlot], b);
}

TEST(ImportFile, AFileThatCannotBeReadToTheEndChangesNothing) {
    ScratchDirectory dir;
    const QByteArray good = recordBytes({makeRecord(QStringLiteral("fast"), 100)});
    struct {
        const char *why;
        QString name;
        QByteArray bytes; // written unless the name is a directory or missing
        QString problemMentions;
        int error; // the failing call's errno instead of a problem
    } cases[] = {
        {"a short record only", QStringLiteral("short.QBX"), good.left(159), QStringLiteral("159 バイト"), 0},
        {"a directory", QStringLiteral("dir.QBX"), {}, QStringLiteral("記録ファイルではありません"), 0},
        {"no file at all", QStringLiteral("gone.QBX"), {}, QString(), ENOENT},
    };
    QDir(dir.path(QString())).mkdir(QStringLiteral("dir.QBX"));
    for (const auto &c : cases) {
        if (!c.bytes.isEmpty())
            dir.write(c.name, c.bytes);
        WorkRankingTable w = spacedWork();
        const RecordImport result = importRecordFile(dir.path(c.name), w);
        EXPECT_EQ(result.kind, RecordImport::Failed) << c.why;
        EXPECT_TRUE(result.problem.contains(c.problemMentions)) << c.why << ": " << result.problem.toStdString();
        EXPECT_EQ(result.error, c.error) << c.why;
        EXPECT_EQ(namesOf(w, IncomingSlot), namesOf(spacedWork(), IncomingSlot)) << c.why;
    }
}

TEST(ImportFile, AFileEndingInPartOfARecordHasItsWholeRecordsMergedAndTheRestReported) {
    ScratchDirectory dir;
    const TRankRecord fast = makeRecord(QStringLiteral("fast"), 100);
    const TRankRecord slow = makeRecord(QStringLiteral("slow"), 99000);
    struct {
        const char *why;
        QByteArray bytes;
        qint64 records;
        bool reached;
        std::string ranks;
        QString problemMentions;
    } cases[] = {
        {"a whole record and 10 bytes more", recordBytes({fast}) + QByteArray(10, 'x'), 1, true,
         "fast P1 P2 P3 P4 P5 P6 P7 P8 P9", QStringLiteral("170 バイト")},
        {"two records and all but a byte of a third", recordBytes({slow, fast}) + fast.toBytes().left(159), 2, true,
         "fast P1 P2 P3 P4 P5 P6 P7 P8 P9", QStringLiteral("479 バイト")},
        {"a record that reaches nothing and a byte", recordBytes({slow}) + QByteArray(1, '\0'), 1, false,
         "P1 P2 P3 P4 P5 P6 P7 P8 P9 P10", QStringLiteral("161 バイト")},
    };
    for (const auto &c : cases) {
        dir.write(QStringLiteral("part.QBX"), c.bytes);
        WorkRankingTable w = spacedWork();
        const RecordImport result = importRecordFile(dir.path(QStringLiteral("part.QBX")), w);
        EXPECT_EQ(result.kind, RecordImport::Partial) << c.why;
        EXPECT_EQ(result.records, c.records) << c.why;
        EXPECT_EQ(result.reached, c.reached) << c.why;
        EXPECT_EQ(namesOf(w, RankCount), c.ranks) << c.why;
        EXPECT_TRUE(result.problem.contains(c.problemMentions)) << c.why << ": " << result.problem.toStdString();
    }
}

TEST(ImportFile, ALargeFileIsMergedBlockByBlockAndCanBeAbandoned) {
    ScratchDirectory dir;
    // 5000 records, each faster than the one before: the last ten end on top.
    constexpr int Count = 5000;
    QByteArray bytes;
    for (int i = 0; i < Count; ++i)
        bytes += makeRecord(QStringLiteral("R%1").arg(i), 9000 - i, 0).toBytes();
    dir.write(QStringLiteral("big.QBX"), bytes);
    const QString path = dir.path(QStringLiteral("big.QBX"));

    WorkRankingTable w = spacedWork();
    std::vector<qint64> read;
    const RecordImport result = importRecordFile(path, w, [&](qint64 bytesRead, qint64 fileSize) {
        read.push_back(bytesRead);
        EXPECT_EQ(fileSize, Count * 160);
        return true;
    });
    EXPECT_EQ(result.kind, RecordImport::Imported);
    EXPECT_EQ(result.records, Count);
    EXPECT_TRUE(result.reached);
    // The window gets a turn between blocks, and learns how far the import is.
    ASSERT_GE(read.size(), 4u);
    for (size_t i = 1; i < read.size(); ++i)
        EXPECT_GT(read[i], read[i - 1]);
    EXPECT_LT(read.back(), Count * 160);
    EXPECT_EQ(namesOf(w, RankCount), std::string("R4999 R4998 R4997 R4996 R4995 R4994 R4993 R4992 R4991 R4990"));
    EXPECT_EQ(w[OverflowSlot].name(), QStringLiteral("R4989"));

    WorkRankingTable untouched = spacedWork();
    // Abandoned at the last turn, with all but the last block merged: still nothing.
    size_t turns = 0;
    const RecordImport abandoned =
        importRecordFile(path, untouched, [&](qint64, qint64) { return ++turns < read.size(); });
    EXPECT_EQ(abandoned.kind, RecordImport::Abandoned);
    EXPECT_EQ(turns, read.size());
    EXPECT_EQ(namesOf(untouched, IncomingSlot), namesOf(spacedWork(), IncomingSlot));
}
