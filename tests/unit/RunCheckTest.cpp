// Which posted runs the check takes for the game's own: the laps of a real run
// add up to its time, give or take the 1 ms a zero lap is raised to.
#include "RunCheck.h"

#include <gtest/gtest.h>

namespace {

runcheck::Laps lapsOf(int32_t each, int32_t last) {
    runcheck::Laps laps;
    laps.fill(each);
    laps.back() = last;
    return laps;
}

struct Case {
    const char *what;
    int32_t time;
    int32_t miss;
    runcheck::Laps laps;
    bool accepted;
};

TEST(RunCheck, TakesWhatTheGameWritesAndNothingElse) {
    const Case cases[] = {
        {"laps add up exactly", 25 * 200 + 300, 0, lapsOf(200, 300), true},
        {"every lap raised from 0 to 1", 0, 0, lapsOf(1, 1), true},
        {"26 ms over from raised laps", 25 * 200 + 300 - 26, 3, lapsOf(200, 300), true},
        {"27 ms over", 25 * 200 + 300 - 27, 0, lapsOf(200, 300), false},
        {"laps short of the time", 25 * 200 + 301, 0, lapsOf(200, 300), false},
        {"capped run, laps beyond the cap", 99999, 0, lapsOf(5000, 9000), true},
        {"capped run, laps under the cap", 99999, 0, lapsOf(200, 300), false},
        {"over the cap", 100000, 0, lapsOf(3846, 3850), false},
        {"negative time", -1, 0, lapsOf(1, 1), false},
        {"a zero lap", 25 * 200, 0, lapsOf(200, 0), false},
        {"a negative lap", 25 * 200 - 1, 0, lapsOf(200, -1), false},
        {"negative misses", 25 * 200 + 300, -1, lapsOf(200, 300), false},
        {"laps that overflow 32 bits", 99999, 0, lapsOf(INT32_MAX, INT32_MAX), true},
    };
    for (const Case &c : cases) {
        const auto problem = runcheck::problem(c.time, c.miss, c.laps);
        EXPECT_EQ(!problem.has_value(), c.accepted) << c.what;
        if (problem) {
            EXPECT_FALSE(problem->isEmpty()) << c.what;
        }
    }
}

} // namespace
