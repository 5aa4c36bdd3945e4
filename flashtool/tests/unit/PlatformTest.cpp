#include "app/Platform.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

TEST(Platform, ConsoleTitleWritesNothingToStandardOutput)
{
    testing::internal::CaptureStdout();
    platform::setConsoleTitle("Upgrade");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

#ifndef _WIN32
TEST(Platform, PriorityIsRaisedWhenGrantedAndNeverLowered)
{
    const int before = getpriority(PRIO_PROCESS, 0);
    const bool granted = platform::raiseProcessPriority();
    const int after = getpriority(PRIO_PROCESS, 0);
    EXPECT_LE(after, before);
    if (granted)
        EXPECT_LE(after, -5);
    else
        EXPECT_EQ(after, before);
    // A second call keeps what the first one reached.
    platform::raiseProcessPriority();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), after);
}
#endif
