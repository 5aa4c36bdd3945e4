/*
 * Checks that the window's signals are wired to their slots, first by counting connections and
 * reading Qt's warnings, then by pressing buttons and watching what changes. Both tests build a
 * real window inside a scratch folder.
 */
#include "app/Dorvek.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>


namespace {

// Qt's message handler is a plain function without user data, so the list it fills has to be
// reachable from here. It is null outside the test that collects.
QStringList* capturedWarnings = nullptr;

// Takes messages of every type and does not pass them on, so they stay out of the test output.
void captureWarning(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedWarnings)
        capturedWarnings->append(text);
}

}  // namespace

TEST(DorvekConnections, EveryRowConnectsExceptThoseWaitingForLaterSlots)
{
    ensureApplication();
    ScratchFolder folder;
    QStringList warnings;
    capturedWarnings = &warnings;
    QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    {
        // The inner block destroys the window while the handler is still installed, so messages
        // from its destructor are collected too.
        Dorvek w;
        // The form's list of 71 connections, and the port's error signal.
        const int formList = 71;
        EXPECT_EQ(w.connectionRows, formList + 1);
        EXPECT_TRUE(w.refusedConnections.isEmpty()) << w.refusedConnections.join(QStringLiteral(" ")).toStdString();
        // A row waits only while its slot is not part of the window.
        for (const QString& slot : Dorvek::laterSlots) {
            // Lookup by name needs Qt's normalized spelling. An index below 0 means no such
            // method, so adding a slot to the window fails here until its entry leaves laterSlots.
            const QByteArray normal = QMetaObject::normalizedSignature(slot.toLatin1().constData());
            EXPECT_LT(w.metaObject()->indexOfMethod(normal.constData()), 0) << slot.toStdString();
        }
    }
    // Restored before the list goes out of scope, since a later message would otherwise be
    // appended to a dead object.
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    for (const QString& text : warnings) {
        EXPECT_FALSE(text.contains(QStringLiteral("No such signal"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("No such slot"))) << text.toStdString();
    }
}

TEST(DorvekConnections, ButtonsAndPageChangesReachTheirSlots)
{
    ensureApplication();
    ScratchFolder folder;
    Dorvek w;
    w.toolHelper.log(w.ui, QStringLiteral("first line"));

    w.ui.logSaveButton->click();
    QFile log(folder.path() + QStringLiteral("/zUpgrade.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("first line"));

    w.rxRing.append("abc");
    // The page signal comes only with a real change, so this relies on the window starting on
    // another page than 1.
    w.ui.tabWidget->setCurrentIndex(1);
    EXPECT_EQ(w.rxRing.count(), 0);

    // Filled again because the page change has already emptied the ring; otherwise the clear
    // button would prove nothing.
    w.rxRing.append("abc");
    w.ui.logClearButton->click();
    EXPECT_TRUE(w.ui.logger->toPlainText().isEmpty());
    EXPECT_EQ(w.rxRing.count(), 0);

    rxBuffer = "#OK";
    w.ui.clearBufBtn->click();
    EXPECT_TRUE(rxBuffer.isEmpty());

    w.ui.debugger->setPlainText(QStringLiteral("x"));
    w.ui.debugClearButton->click();
    EXPECT_TRUE(w.ui.debugger->toPlainText().isEmpty());
}
