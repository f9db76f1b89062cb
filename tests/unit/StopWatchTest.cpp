#include "StopWatchMath.h"

#include <gtest/gtest.h>

TEST(StopWatch, ReadsThroughTheWrapOfTheMillisecondCounter) {
    StopWatchState w;
    EXPECT_EQ(w.elapsed(12345), 0); // never started
    w.start(0xFFFFFF00u);
    EXPECT_EQ(w.elapsed(0x00000100u), 0x200);
    w.stop(0x00000100u);
    EXPECT_EQ(w.elapsed(0x7FFFFFFFu), 0x200); // frozen however long one waits
    w.stop(5);                                // stopping again keeps the reading
    EXPECT_EQ(w.elapsed(6), 0x200);
    w.start(1000);
    EXPECT_EQ(w.elapsed(1000), 0); // a new start restarts from zero
}

struct TextCase {
    int32_t ms;
    const char *text;
};

void PrintTo(const TextCase &c, std::ostream *os) { *os << c.ms << " ms"; }

class ElapsedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ElapsedText, FormatsHoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(elapsedText(GetParam().ms), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Readings, ElapsedText,
                         ::testing::Values(TextCase{83456, "0時間  1分 23秒456"}, TextCase{3723004, "1時間  2分  3秒004"},
                                           TextCase{0, "0時間  0分  0秒000"},
                                           // whole seconds are held in 16 bits: 65 536 s reads as 0
                                           TextCase{65536000 + 61007, "0時間  1分  1秒007"},
                                           TextCase{65535999, "18時間 12分 15秒999"}));
