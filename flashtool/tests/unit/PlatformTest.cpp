/*
 * Checks the process-level helpers that run around the start of Qt: console title, priority,
 * choice of the Qt platform and the temporary runtime folder. The platform choice gets its inputs
 * as arguments, so a table can cover it without touching the environment. The priority test has to
 * accept whatever the system grants, and the runtime folder test changes real environment
 * variables and puts them back at its end.
 */
#include "app/Platform.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    // These are nice values, where a smaller number means a higher priority. "Not lowered"
    // therefore reads as after <= before, and a granted raise must reach -5 or less.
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

TEST(Platform, ConsoleRunsGoOffScreenWhateverTheDisplayAndTheUsersPlatformIsObeyed)
{
    using platform::QtPlatform;
    // The rows fix an order of precedence. A platform named by the user wins, so argc 2 with "xcb"
    // stays AsIs. Next, an argc above 1 means a console run and gives Offscreen, even with ":77"
    // set. A window run needs one of the two displays, or the result is NoDisplay. An empty string
    // counts as unset.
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
        // A console run never needs a display, even one that is named (it may be gone).
        {2, nullptr, ":0", nullptr, QtPlatform::Offscreen},
        {3, "", ":77", "wayland-0", QtPlatform::Offscreen},
        // The window on a display of either kind: Qt chooses.
        {1, nullptr, ":0", nullptr, QtPlatform::AsIs},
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

#if !defined(_WIN32) && !defined(__APPLE__)
TEST(Platform, AConsoleRunWithoutARuntimeFolderGetsAPrivateOneThatGoesAgain)
{
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    // Made before TMPDIR is changed, so it lies in the usual temporary folder. Nothing has been
    // altered yet when the ASSERT below can leave the test.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // Hidden and System entries are included so that a leftover dot file or socket also counts.
    // The entries "." and ".." are left out because they would keep a folder from looking empty.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const struct {
        int argc;
        const char* runtime;  // XDG_RUNTIME_DIR before, null: unset
        bool made;
    } table[] = {
        {2, nullptr, true},
        {4, "", true},
        {1, nullptr, false},  // the window: Qt's own way
        {2, "/run/user/1000", false},
    };
    // The checks in this loop are EXPECTs, since an ASSERT would return before the environment is
    // restored.
    for (const auto& row : table) {
        if (row.runtime)
            qputenv("XDG_RUNTIME_DIR", row.runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const std::string context = "argc " + std::to_string(row.argc) + ", XDG_RUNTIME_DIR "
                                    + (row.runtime ? row.runtime : "unset");
        {
            platform::StartupRuntimeFolder folder(row.argc);
            EXPECT_EQ(!folder.path().empty(), row.made) << context;
            if (row.made) {
                const QFileInfo info(QString::fromStdString(folder.path()));
                EXPECT_TRUE(info.isDir()) << context;
                EXPECT_EQ(info.absolutePath(), QDir(tmp.path()).absolutePath()) << context;
                // The mask drops the 0x0700 bits, which describe the current user's own access,
                // and keeps owner, group and others. What remains must be 0x7000, which is mode
                // 0700: full access for the owner and none for the rest.
                EXPECT_EQ(info.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                    << context;
                EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR").toStdString(), folder.path()) << context;
                // Whatever Qt put there goes with it.
                QFile(info.filePath() + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
                folder.remove();
                EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) << context;
            } else {
                EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray(row.runtime)) << context;
            }
        }
        // Checked after the object's scope has ended. The file "inside" must be gone as well, so
        // the removal has to cope with a folder that is not empty.
        EXPECT_TRUE(QDir(tmp.path()).isEmpty(all)) << context;
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() restores the right one of the two.
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
}
#endif
