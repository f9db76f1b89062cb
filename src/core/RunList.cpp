#include "RunList.h"

#include "ProgressModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

RunListModel::RunListModel(const std::vector<history::Run> &runs, QChar decimalPoint, QObject *parent)
    : QAbstractTableModel(parent), runs_(runs), decimalPoint_(decimalPoint), order_(runs.size()) {
    // The runs come oldest first: newest first is their order reversed.
    std::iota(order_.rbegin(), order_.rend(), 0);
}

int RunListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int RunListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunListModel::data(const QModelIndex &index, int role) const {
    const int i = runAt(index.row());
    if (i < 0 || index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    const history::Run &run = runs_[static_cast<size_t>(i)];
    if (role == Qt::TextAlignmentRole)
        return index.column() == TimeColumn || index.column() == MissColumn || index.column() == RankColumn
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case DateColumn:
        return run.record.dateText();
    case TimeColumn:
        return progress::secondsText(run.record.Time, decimalPoint_);
    case MissColumn:
        return run.record.Miss;
    case RankColumn:
        return run.rank ? QVariant(QCoreApplication::translate("RunList", "%1位").arg(*run.rank)) : QVariant();
    case NameColumn:
        return run.name;
    }
    return QVariant();
}

QVariant RunListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case DateColumn:
        return QCoreApplication::translate("RunList", "日付時間");
    case TimeColumn:
        return QCoreApplication::translate("RunList", "タイム");
    case MissColumn:
        return QCoreApplication::translate("RunList", "ミス");
    case RankColumn:
        return QCoreApplication::translate("RunList", "順位");
    case NameColumn:
        return QCoreApplication::translate("RunList", "名前");
    }
    return QVariant();
}

void RunListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> runsBefore;
    runsBefore.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex &p : before)
        runsBefore.push_back(runAt(p.row()));

    const bool up = order == Qt::AscendingOrder;
    // Keys of 64 bits, so that one comparison orders a row; the index breaks ties,
    // the newer run first, in either direction.
    std::vector<std::pair<int64_t, int>> keyed;
    keyed.reserve(runs_.size());
    for (int i = 0; i < static_cast<int>(runs_.size()); ++i) {
        const history::Run &r = runs_[static_cast<size_t>(i)];
        int64_t key = 0;
        switch (column) {
        case DateColumn:
            key = i;
            break;
        case TimeColumn:
            key = r.record.Time;
            break;
        case MissColumn:
            key = r.record.Miss;
            break;
        case RankColumn: // no rank after every rank, whichever way
            key = r.rank ? *r.rank : (up ? INT64_MAX : INT64_MIN);
            break;
        case NameColumn:
            key = 0; // by name below
            break;
        }
        keyed.emplace_back(key, i);
    }
    if (column == NameColumn) {
        std::vector<int> byName(runs_.size());
        std::iota(byName.begin(), byName.end(), 0);
        std::stable_sort(byName.begin(), byName.end(), [this, up](int a, int b) {
            const int c = runs_[static_cast<size_t>(a)].name.compare(runs_[static_cast<size_t>(b)].name);
            return c != 0 ? (up ? c < 0 : c > 0) : a > b;
        });
        order_ = std::move(byName);
    } else {
        std::sort(keyed.begin(), keyed.end(), [up](const auto &a, const auto &b) {
            if (a.first != b.first)
                return up ? a.first < b.first : a.first > b.first;
            return a.second > b.second;
        });
        for (size_t k = 0; k < keyed.size(); ++k)
            order_[k] = keyed[k].second;
    }

    // Each run a view keeps hold of (its current row, the selection) is found again.
    std::vector<int> rowOfRun(runs_.size());
    for (size_t k = 0; k < order_.size(); ++k)
        rowOfRun[static_cast<size_t>(order_[k])] = static_cast<int>(k);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after << (runsBefore[static_cast<size_t>(k)] < 0
                      ? QModelIndex()
                      : index(rowOfRun[static_cast<size_t>(runsBefore[static_cast<size_t>(k)])], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int RunListModel::runAt(int row) const {
    return row >= 0 && row < static_cast<int>(order_.size()) ? order_[static_cast<size_t>(row)] : -1;
}

int RunListModel::rowOf(int index) const {
    const auto at = std::find(order_.begin(), order_.end(), index);
    return at == order_.end() ? -1 : static_cast<int>(at - order_.begin());
}
