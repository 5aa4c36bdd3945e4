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

TEST(Platform, ConsoleRunsGoOffScreenWithoutADisplayAndTheUsersPlatformIsObeyed)
{
    using platform::QtPlatform;
    const struct {
        int argc;
        const char* qpaPlatform;
        const char* display;
        const char* waylandDisplay;
        QtPlatform expected;
    } table[] = {
        {2, nullptr, nullptr, nullptr, QtPlatform::Offscreen},
        {5, "", "", "", QtPlatform::Offscreen},
        {1, nullptr, nullptr, nullptr, QtPlatform::NoDisplay},
        {1, "", "", nullptr, QtPlatform::NoDisplay},
        // A display of either kind: Qt chooses.
        {2, nullptr, ":0", nullptr, QtPlatform::AsIs},
        {1, nullptr, ":0", nullptr, QtPlatform::AsIs},
        {2, nullptr, nullptr, "wayland-0", QtPlatform::AsIs},
        {1, nullptr, "", "wayland-0", QtPlatform::AsIs},
        // The user's platform, with a display or without.
        {1, "offscreen", nullptr, nullptr, QtPlatform::AsIs},
        {2, "minimal", nullptr, nullptr, QtPlatform::AsIs},
        {2, "xcb", ":0", nullptr, QtPlatform::AsIs},
    };
    for (const auto& row : table) {
        EXPECT_EQ(platform::chooseQtPlatform(row.argc, row.qpaPlatform, row.display, row.waylandDisplay),
                  row.expected)
            << "argc " << row.argc << ", QT_QPA_PLATFORM " << (row.qpaPlatform ? row.qpaPlatform : "unset")
            << ", DISPLAY " << (row.display ? row.display : "unset") << ", WAYLAND_DISPLAY "
            << (row.waylandDisplay ? row.waylandDisplay : "unset");
    }
}
