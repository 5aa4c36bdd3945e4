/*
 * Drives the radio test panel through its widgets, without a serial port, and reads the results
 * back from other widgets, the log and the busy flag. The first tests change one control and check
 * those that follow it. The later ones start and end runs by calling the window's methods, or put
 * received bytes into rxRing and decode them. operationBusy lives outside the window, so the
 * fixture clears it before and after each test.
 */
#include "app/Dorvek.h"
#include "hci/DtmCodec.h"
#include "SleetwickTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

class RfPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        // The window is held by pointer because it can be built only after the application exists,
        // which is later than the fixture's own construction. Being declared after folder, it is
        // destroyed before it.
        w.reset(new Dorvek);
        w->toolHelper.interactive = false;
        operationBusy = false;
    }
    void TearDown() override { operationBusy = false; }

    ScratchFolder folder;
    std::unique_ptr<Dorvek> w;
};

}  // namespace

TEST_F(RfPanel, RadioModeSetsTheChannelRangeAndTheFrequencyLabel)
{
    // The labels fit 2405 + 5 x channel MHz for ZigBee and 2402 + 2 x channel for BLE. Channel 12
    // gives 2426, and the two top channels, 15 and 39, both give 2480. The order of the rows
    // matters, as each one has to change the mode for its start channel to be set.
    const struct
    {
        const char* phy;
        int channel;
        int maximum;
        const char* label;
    } table[] = {
        {"ZigBee", 0, 15, "(2405MHz)"},
        {"BLE 2M", 12, 39, "(2426MHz)"},
    };
    for (const auto& row : table) {
        w->ui.phyComboBox->setCurrentText(QString::fromLatin1(row.phy));
        EXPECT_EQ(w->ui.rfFreqSlider->value(), row.channel) << row.phy;
        EXPECT_EQ(w->ui.rfFreqSlider->maximum(), row.maximum) << row.phy;
        EXPECT_EQ(w->ui.chnFreqLabel->text(), QString::fromLatin1(row.label)) << row.phy;
    }
    w->ui.rfFreqLineEdit->setText(QStringLiteral("39"));
    EXPECT_EQ(w->ui.chnFreqLabel->text(), QStringLiteral("(2480MHz)"));
    w->ui.phyComboBox->setCurrentText(QStringLiteral("ZigBee"));
    w->ui.rfFreqLineEdit->setText(QStringLiteral("15"));
    EXPECT_EQ(w->ui.chnFreqLabel->text(), QStringLiteral("(2480MHz)"));
    // The length field is hexadecimal: 14 stands for 20, against the 25 (37) it holds when the
    // window opens.
    EXPECT_EQ(w->ui.rfLenLineEdit->text(), QStringLiteral("14"));
}

TEST_F(RfPanel, FieldsAndSlidersFollowEachOther)
{
    // Both checks fit offset = 20 x slider - 200: position 0 gives -200, and 100 gives (100 + 200)
    // / 20 = 15.
    w->ui.rfFreqOffSlider->setValue(0);
    EXPECT_EQ(w->ui.rfFreqOffLineEdit->text(), QStringLiteral("-200"));
    w->ui.rfFreqOffLineEdit->setText(QStringLiteral("100"));
    EXPECT_EQ(w->ui.rfFreqOffSlider->value(), 15);
    w->ui.rfLenSlider->setValue(42);
    EXPECT_EQ(w->ui.rfLenLineEdit->text(), QStringLiteral("2A"));

    w->ui.tpcalManuCheckBox->setChecked(true);
    EXPECT_TRUE(w->ui.rfTpCalLineEdit->isEnabled());
    // The slider moves in steps of 2, so 7 becomes position 3, and the field is then rewritten to
    // 3 x 2 = 6. An odd entry does not survive.
    w->ui.rfTpCalLineEdit->setText(QStringLiteral("7"));
    EXPECT_EQ(w->ui.rfTpCalSlider->value(), 3);
    EXPECT_EQ(w->ui.rfTpCalLineEdit->text(), QStringLiteral("6"));
    // Leaving manual mode also discards the value, so turning it on again does not bring the old 6
    // back.
    w->ui.tpcalManuCheckBox->setChecked(false);
    EXPECT_FALSE(w->ui.rfTpCalSlider->isEnabled());
    EXPECT_EQ(w->ui.rfTpCalLineEdit->text(), QStringLiteral("0"));
    EXPECT_EQ(w->ui.rfTpCalSlider->value(), 0);
}

TEST_F(RfPanel, PowerPresetsWriteThePowerField)
{
    // The index is the place in rfFreqOffBox and the field is hexadecimal: index 4, "5dBm", writes
    // 17, which is 23 on the slider. EXTRA writes 3F, or 63, and the slider stops at its maximum
    // of 31. It comes last, when the slider stands at 1, so the slider really moves and must not
    // write 1F back over the field.
    const struct
    {
        int index;
        const char* field;
        int slider;
    } table[] = {{2, "1F", 31}, {3, "0", 0}, {4, "17", 23}, {9, "1", 1}, {1, "3F", 31}};
    for (const auto& row : table) {
        w->ui.rfFreqOffBox->setCurrentIndex(row.index);
        EXPECT_EQ(w->ui.rfPowerLineEdit->text(), QString::fromLatin1(row.field)) << row.index;
        EXPECT_EQ(w->ui.rfPowerSlider->value(), row.slider) << row.index;
    }
    EXPECT_EQ(w->ui.rfPowerSlider->maximum(), 31) << "EXTRA leaves the field above the slider";
}

TEST_F(RfPanel, StartAndEndLeaveTheBusyFlagClearOnEveryPathButTheAutomaticReceiveRun)
{
    // No port: every word is reported as not sent; only an automatic receive start
    // keeps the flag set, until its end.
    for (const char* mode : {"TX_BURST_TEST", "RX_BURST_TEST", "RX_AUTO"}) {
        w->ui.rfModeComboBox->setCurrentText(QLatin1String(mode));
        w->AOP_QuickRFStart();
        EXPECT_EQ(operationBusy, QLatin1String(mode) == QLatin1String("RX_AUTO")) << mode;
        w->AOP_QuickRFEnd();
        EXPECT_FALSE(operationBusy) << mode;
        EXPECT_FALSE(w->rfRxFlag) << mode;
    }
    // A mode that is neither a transmitter nor a receiver test sends nothing.
    w->ui.rfModeComboBox->addItem(QStringLiteral("OTHER"));
    // A box that is not editable ignores a text it does not hold, so the item has to be added
    // before it can be chosen.
    w->ui.rfModeComboBox->setCurrentText(QStringLiteral("OTHER"));
    w->AOP_QuickRFStart();
    EXPECT_FALSE(operationBusy);
    // A refused field.
    w->ui.rfModeComboBox->setCurrentText(QStringLiteral("TX_BURST_TEST"));
    // With its signals blocked the field cannot react to the new text, so the 9 is still there
    // when the start reads it.
    w->ui.rfPktLineEdit->blockSignals(true);
    w->ui.rfPktLineEdit->setText(QStringLiteral("9"));
    w->AOP_QuickRFStart();
    EXPECT_FALSE(operationBusy);
    EXPECT_TRUE(w->ui.logger->toPlainText().endsWith(QStringLiteral("PKT 9 is out of range 0-3, nothing sent")));
}

TEST_F(RfPanel, AutomaticReceiveEventsFillTheFieldsInTurn)
{
    // Any first byte with bit 7 clear starts a status event, which changes no field.
    for (const char* status : {"0000", "0100", "0290", "7FFF"}) {
        // The previous row leaves its odd byte in the ring. Without this clear it would pair up
        // with the next status byte and shift the events that follow.
        w->rxRing.clear();
        w->rfEventCount = 0;
        for (QLineEdit* field : {w->ui.countLineEdit, w->ui.foffLineEdit, w->ui.rssiLineEdit, w->ui.carrSensLineEdit})
            field->clear();
        // The 13 bytes make six events and one spare byte. After the status come 8025 (hex 25 is
        // 37), 8210 (low byte 10 is 16), 8050 (50 is 80, shown as -80) and 8007 (7), then 0000 as
        // another status. The status 0290 shows that bit 7 of the second byte does not matter.
        w->rxRing.append(QByteArray::fromHex(QByteArray(status) + "8025821080508007000080"));
        while (w->decodeRfAutoEvent()) {
        }
        EXPECT_EQ(w->ui.countLineEdit->text(), QStringLiteral("37")) << status;
        EXPECT_EQ(w->ui.foffLineEdit->text(), QStringLiteral("16")) << status;
        EXPECT_EQ(w->ui.rssiLineEdit->text(), QStringLiteral("-80")) << status;
        EXPECT_EQ(w->ui.carrSensLineEdit->text(), QStringLiteral("7")) << status;
        // Six events were decoded but the count is 4, so the two status events do not add to it.
        EXPECT_EQ(w->rfEventCount, 4) << status;
        EXPECT_EQ(w->rxRing.count(), 1) << "an odd byte waits for the next";
        const QString shown = dtmEventHex(quint8(QByteArray::fromHex(status).at(0)),
                                          quint8(QByteArray::fromHex(status).at(1)));
        EXPECT_TRUE(w->ui.logger->toPlainText().contains(QStringLiteral("response: ") + shown)) << status;
    }
    EXPECT_FALSE(w->ui.logger->toPlainText().contains(QStringLiteral("Stray byte")));
}
