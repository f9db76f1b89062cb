#pragma once

#include "HistoryStore.h"

#include <QString>

#include <random>

// A made-up run history for the benchmarks: a player who gets better, with
// letters that stay hard.

// Run i of `count`: about 8 s at first, 4 s at the end; its misses (0 to 3) mostly
// on a few letters, each typed as a neighbouring key.
historydb::FinishedRun syntheticRun(long i, long count, std::mt19937 &random);

// Fills the made (empty) history at `path` the fast way, in one transaction,
// with the rows an append writes; with `misses`, each run's misses too.
bool fillHistory(const QString &path, long count, std::mt19937 &random, bool misses = false);
