/*
 * Checks the editors placed in table cells: the hex input mask MyLineEdit derives from a byte
 * count, the dataInput signal it sends after a key press, and the position MyComboBox stores.
 */
#include "hci/window/MyComboBox.h"
#include "hci/window/MyLineEdit.h"
#include "SleetwickTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

TEST(TableCellEditors, MaskFollowsTheByteCount)
{
    ensureApplication();
    // Each byte is one HH pair, joined by colons, so 6 bytes give six pairs and five colons. A
    // count of 0 gets the mask of one byte. The ">" turns letters into capitals and "-" marks an
    // empty place.
    const struct
    {
        int bytes;
        const char* mask;
    } table[] = {{0, ">HH;-"}, {1, ">HH;-"}, {2, ">HH:HH;-"}, {6, ">HH:HH:HH:HH:HH:HH;-"}};
    for (const auto& row : table) {
        MyLineEdit edit(0, 2, row.bytes, false);
        EXPECT_EQ(edit.inputMask(), QString::fromLatin1(row.mask).section(';', 0, 0) + ";-") << row.bytes;
    }
    MyLineEdit two(0, 2, 2, false);
    two.setText(QString());
    EXPECT_EQ(two.displayText(), "--:--");
    EXPECT_EQ(two.styleSheet(), "QLineEdit{border-width:0;border-style:outset}");
}

TEST(TableCellEditors, EveryKeyPressReportsRowColumnAndFlagAfterTheText)
{
    ensureApplication();
    MyLineEdit edit(3, 2, 1, true);
    // Qt defines the plain word signals as a macro, so it cannot name a variable.
    QList<QList<QVariant>> signals_;
    QString textAtSignal;
    QObject::connect(&edit, &MyLineEdit::dataInput, [&](int row, int col, bool flag) {
        signals_.append({row, col, flag});
        textAtSignal = edit.text();
    });
    for (const char* key : {"a", "3"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QCoreApplication::sendEvent(&edit, &press);
    }
    EXPECT_EQ(edit.text(), "A3");
    // Had the signal come before the text changed, the second press would have recorded "A".
    EXPECT_EQ(textAtSignal, "A3");
    ASSERT_EQ(signals_.size(), 2);
    EXPECT_EQ(signals_.at(1), QList<QVariant>({3, 2, true}));
    // Keys the edit ignores are still reported and kept in the cell.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&edit, &tab));
    EXPECT_EQ(signals_.size(), 3);

    MyComboBox box;
    box.setRow(4);
    EXPECT_EQ(box.row(), 4);
    MyComboBox placed(5, 1);
    EXPECT_EQ(placed.col(), 1);
}
