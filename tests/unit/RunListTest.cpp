// The runs list's model: every run newest first, its columns' texts, each sort in
// both directions with ties in date order, and a view's hold on a row kept.
#include "RunList.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <QPersistentModelIndex>

#include <algorithm>
#include <vector>

namespace {

// Run i: time, misses, rank and name as given; the runs are oldest first.
std::vector<history::StoredRun> someRuns() {
    struct Row {
        int32_t time, miss;
        std::optional<int> rank;
        const char16_t *name;
    };
    const Row rows[] = {
        {5000, 2, 3, u"はな"}, {4000, 0, 1, u"あお"}, {6000, 2, {}, u""}, {4000, 1, 2, u"あお"}, {7000, 0, {}, u""}};
    std::vector<history::StoredRun> runs;
    for (int i = 0; i < 5; ++i) {
        history::StoredRun run;
        run.id = 100 + i;
        run.record = makeRecord(QStringLiteral("ランク外"), rows[i].time, rows[i].miss, 100,
                                QStringLiteral("2026/12/%1 10:00:00").arg(10 + i));
        run.rank = rows[i].rank;
        run.name = QString::fromUtf16(rows[i].name);
        runs.push_back(run);
    }
    return runs;
}

// The runs both ways the window gets them: whole, or as lines with the rest read by
// id (as from the store).
std::vector<history::RunBook> someBooks() {
    const std::vector<history::StoredRun> runs = someRuns();
    history::RunReader reader;
    reader.runs = [runs](const std::vector<qint64> &ids) {
        std::vector<history::StoredRun> out;
        for (const history::StoredRun &r : runs)
            if (std::find(ids.begin(), ids.end(), r.id) != ids.end())
                out.push_back(r);
        return std::optional(out);
    };
    std::vector<history::RunBook> books;
    books.emplace_back(runs);
    books.push_back(history::RunBook::linesOf(runs, reader));
    return books;
}

std::vector<int> order(const RunListModel &m) {
    std::vector<int> out;
    for (int row = 0; row < m.rowCount(); ++row)
        out.push_back(m.runAt(row));
    return out;
}

} // namespace

TEST(RunList, ShowsEveryRunNewestFirstWithItsColumns) {
    for (const history::RunBook &runs : someBooks()) {
        RunListModel m(runs, u',');
        EXPECT_EQ(m.rowCount(), 5);
        EXPECT_EQ(m.columnCount(), RunListModel::ColumnCount);
        EXPECT_EQ(order(m), (std::vector<int>{4, 3, 2, 1, 0}));
        EXPECT_EQ(m.headerData(RunListModel::DateColumn, Qt::Horizontal).toString(), QStringLiteral("日付時間"));
        EXPECT_EQ(m.data(m.index(0, RunListModel::DateColumn)).toString(), QStringLiteral("2026/12/14 10:00:00"));
        EXPECT_EQ(m.data(m.index(1, RunListModel::TimeColumn)).toString(), QStringLiteral("4,000"));
        EXPECT_EQ(m.data(m.index(1, RunListModel::MissColumn)).toInt(), 1);
        EXPECT_EQ(m.data(m.index(1, RunListModel::RankColumn)).toString(), QStringLiteral("2位"));
        EXPECT_FALSE(m.data(m.index(0, RunListModel::RankColumn)).isValid()); // did not rank in
        EXPECT_EQ(m.data(m.index(1, RunListModel::NameColumn)).toString(), QStringLiteral("あお"));
        EXPECT_FALSE(m.data(m.index(5, 0)).isValid());
        EXPECT_EQ(m.runAt(5), -1);
        EXPECT_EQ(m.rowOf(0), 4);
    }
    const history::RunBook none;
    EXPECT_EQ(RunListModel(none, u'.').rowCount(), 0);
}

TEST(RunList, SortsEachColumnBothWaysWithTiesNewestFirst) {
    for (const history::RunBook &runs : someBooks()) {
        RunListModel m(runs, u'.');
        const struct {
            int column;
            Qt::SortOrder order;
            std::vector<int> runs;
        } cases[] = {
            {RunListModel::DateColumn, Qt::AscendingOrder, {0, 1, 2, 3, 4}},
            {RunListModel::DateColumn, Qt::DescendingOrder, {4, 3, 2, 1, 0}},
            {RunListModel::TimeColumn, Qt::AscendingOrder, {3, 1, 0, 2, 4}}, // 4.000 twice: the newer first
            {RunListModel::TimeColumn, Qt::DescendingOrder, {4, 2, 0, 3, 1}},
            {RunListModel::MissColumn, Qt::AscendingOrder, {4, 1, 3, 2, 0}},
            {RunListModel::MissColumn, Qt::DescendingOrder, {2, 0, 3, 4, 1}},
            {RunListModel::RankColumn, Qt::AscendingOrder, {1, 3, 0, 4, 2}}, // no rank last either way
            {RunListModel::RankColumn, Qt::DescendingOrder, {0, 3, 1, 4, 2}},
            {RunListModel::NameColumn, Qt::AscendingOrder, {4, 2, 3, 1, 0}},
            {RunListModel::NameColumn, Qt::DescendingOrder, {0, 3, 1, 4, 2}},
        };
        for (const auto &c : cases) {
            m.sort(c.column, c.order);
            EXPECT_EQ(order(m), c.runs) << c.column << " " << c.order;
        }
    }
}

TEST(RunList, AViewsCurrentRowFollowsItsRunThroughASort) {
    const history::RunBook runs(someRuns());
    RunListModel m(runs, u'.');
    const QPersistentModelIndex held(m.index(m.rowOf(2), RunListModel::MissColumn));
    m.sort(RunListModel::TimeColumn, Qt::AscendingOrder);
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(m.runAt(held.row()), 2);
    EXPECT_EQ(held.column(), RunListModel::MissColumn);
}
