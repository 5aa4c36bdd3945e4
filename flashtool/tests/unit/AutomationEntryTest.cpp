#include "app/Dorvek.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

class AutomationEntry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        window.reset(new Dorvek);
        window->toolHelper.interactive = false;  // messages go to standard output, not boxes
        operationBusy = false;
        savedTimeout = replyTimeout;
    }
    void TearDown() override
    {
        operationBusy = false;
        replyTimeout = savedTimeout;  // process-wide: later tests expect the start value
    }

    QString lastLine() const { return window->ui.logger->toPlainText().split(QLatin1Char('\n')).last(); }

    ScratchFolder folder;
    std::unique_ptr<Dorvek> window;
    quint16 savedTimeout = 0;
};

}  // namespace

TEST_F(AutomationEntry, DispatcherRunsTheNamedOperationAndClearsTheBusyFlag)
{
    window->rfRxFlag = true;
    window->AOP_Control(QStringLiteral("ReadFlash"));  // no range given: the operation says so
    EXPECT_EQ(lastLine(), QStringLiteral("Please write the address range to read"));
    EXPECT_FALSE(operationBusy);
    EXPECT_FALSE(window->rfRxFlag);

    // A name that is no operation runs nothing and leaves the flag set.
    window->AOP_Control(QStringLiteral("readflash"));
    EXPECT_TRUE(operationBusy);
}

TEST_F(AutomationEntry, WriteEntriesCheckPortAndTimeoutFirst)
{
    testing::internal::CaptureStdout();
    window->AOP_WriteErase();
    window->AOP_FlashWriteAction();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Device not connected\nDevice not connected\n");
    EXPECT_FALSE(operationBusy);
}

TEST_F(AutomationEntry, ASecondOperationIsRefusedWhileOneRuns)
{
    // The flash read waits between words and processes events; a click arriving
    // during the wait must not start another dialogue with the chip.
    window->ui.readAddrLineEdit->setText(QStringLiteral("2000-2010"));
    window->ui.timeoutLineEdit->setText(QStringLiteral("5"));
    replyTimeout = 5;
    QString refused;
    QTimer::singleShot(0, window.get(), [&] {
        window->AOP_Control(QStringLiteral("ReadFlash"));
        refused = lastLine();
    });
    window->AOP_Control(QStringLiteral("ReadFlash"));
    EXPECT_EQ(refused, QStringLiteral("Another operation is running!"));
    EXPECT_FALSE(operationBusy);
}
