/*
 * Checks how serial ports are enumerated, compared, looked up and offered in the window's port
 * box, with no device attached. The variable SLEETWICK_EXTRA_PORTS appends invented ports to those
 * the machine really has, so expectations count from the end of the list or search by text. The
 * last test nests two ExtraPorts objects to change the list while a window is open.
 */
#include "app/Dorvek.h"
#include "core/window/TableItems.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace {

// Sets SLEETWICK_EXTRA_PORTS for one scope.
class ExtraPorts
{
public:
    // Remembers the value it finds and puts it back on destruction, so nested objects unwind in
    // reverse order to the outer value.
    explicit ExtraPorts(const QByteArray& value) : old(qgetenv("SLEETWICK_EXTRA_PORTS"))
    {
        qputenv("SLEETWICK_EXTRA_PORTS", value);
    }
    ~ExtraPorts() { qputenv("SLEETWICK_EXTRA_PORTS", old); }

private:
    QByteArray old;
};

QStringList comboTexts(const QComboBox* box)
{
    QStringList t;
    for (int i = 0; i < box->count(); ++i)
        t << box->itemText(i);
    return t;
}

// sendEvent delivers the press before it returns, so a test can check the widget's reaction on the
// next line.
void pressOn(QWidget* w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

}  // namespace

TEST(SerialPortList, ExtraPortsFollowTheEnumerationInOrder)
{
    // The double colon encloses an empty name, which must not become a port: simB has to follow
    // simA directly.
    ExtraPorts extra("simA/ttySIM0::simB/ttySIM1");
    const QList<SerialPortEntry> ports = enumerateSerialPorts();
    ASSERT_GE(ports.size(), 2);
    const SerialPortEntry& a = ports[ports.size() - 2];
    const SerialPortEntry& b = ports.last();
    EXPECT_EQ(a.portName, QStringLiteral("simA/ttySIM0"));
    EXPECT_EQ(a.systemLocation, QStringLiteral("simA/ttySIM0"));
    EXPECT_EQ(b.portName, QStringLiteral("simB/ttySIM1"));
}

TEST(SerialPortList, PortsCompareByNameOnly)
{
    const struct {
        SerialPortEntry a, b;
        bool equal;
    } table[] = {
        {{"COM3", "/dev/a"}, {"COM3", "/dev/b"}, true},
        {{"COM3", "/dev/a"}, {"COM4", "/dev/a"}, false},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.a == row.b, row.equal);
}

TEST(SerialPortList, PortIsFoundByItsListNameOrItsPath)
{
    // The path /dev/ttyUSB0 belongs to entry 1 and is also the list name of entry 3, so the order
    // of the two searches decides the result.
    const QList<SerialPortEntry> ports = {{"ttyS0", "/dev/ttyS0"},
                                          {"ttyUSB0", "/dev/ttyUSB0"},
                                          {"/tmp/sim/ttySIM0", "/tmp/sim/ttySIM0"},
                                          {"/dev/ttyUSB0", "/dev/ttyUSB0"}};
    const struct {
        const char* name;
        int index;
    } table[] = {
        {"ttyUSB0", 1},
        {"/dev/ttyUSB0", 3},  // another port's list name comes before a path
        {"/dev/ttyS0", 0},
        {"/tmp/sim/ttySIM0", 2},
        {"ttyUSB", -1},
        {"TTYUSB0", -1},
        {"/dev/ttyS1", -1},
        {"ttySIM0", -1},
        {"", -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(findSerialPort(ports, QString::fromUtf8(row.name)), row.index) << row.name;
    // With only the first two entries left, no list name matches and the path of entry 1 is found.
    EXPECT_EQ(findSerialPort(ports.mid(0, 2), QStringLiteral("/dev/ttyUSB0")), 1);
    EXPECT_EQ(findSerialPort({}, QStringLiteral("ttyS0")), -1);
}

TEST(SerialPortList, PortBoxShowsPortsAndRefreshesOnlyWhenTheListChanged)
{
    ensureApplication();
    ScratchFolder folder;
    // Has to be set before the window is built, because the box is expected to hold the port
    // straight after construction.
    ExtraPorts first("simA/ttySIM0");
    Dorvek w;
    QComboBox* box = w.ui.uartPortComboBox;
    ASSERT_TRUE(comboTexts(box).contains(QStringLiteral("simA/ttySIM0")));
    const int simIndex = box->findText(QStringLiteral("simA/ttySIM0"));
    EXPECT_EQ(box->itemData(simIndex).toString(), QStringLiteral("simA/ttySIM0"));
    EXPECT_EQ(box->currentIndex(), 0);

    // Same list: the user's choice stays.
    box->setCurrentIndex(simIndex);
    pressOn(box);
    box->hidePopup();
    EXPECT_EQ(box->currentIndex(), simIndex);

    // A second port appears: the list is rebuilt and the first entry selected.
    ExtraPorts second("simA/ttySIM0:simB/ttySIM1");
    pressOn(box);
    box->hidePopup();
    EXPECT_TRUE(comboTexts(box).contains(QStringLiteral("simB/ttySIM1")));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(w.portList.size(), box->count());
}
