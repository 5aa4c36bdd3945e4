#pragma once

#include <QStringList>

#include "SleetwickRun.h"

#include <memory>
#include <optional>

// 16 hexadecimal digits of two register words, or nothing.
using WordText = std::optional<QString>;

// Assembly from the one received-data line of a register read; each answer must be eight
// hexadecimal digits. The MAC form reports its own failures and gives nothing; the key form
// throws when the line holds fewer than two "=0x".
WordText get_combin_macaddr(const QStringList &lines);
WordText get_combin_data(const QStringList &lines);

// Reverses the four digit pairs of a register value (most to least significant byte first).
QString reversePairs(const QString &word);

// The write runs' time-out in ms (nothing: too large to ever pass; a negative count has passed at
// once); throws when the text is not a whole number.
std::optional<qint64> parseTimeout(const QString &text);

// The station's operations on one task: each runs Sleetwick and prints one result record.
class FindFunc
{
public:
    FindFunc(QStringList comport, QString line);
    ~FindFunc();

    // Runs the operation named exactly by the word; false when none or when it failed.
    bool check_func_resp(const QString &word);

    bool isp_func();
    bool ispretainmac_func();
    bool ispretainaddr_func();
    std::optional<QString> readmac_func();
    bool isleave_func();
    bool getmac_func();

    std::optional<QStringList> read_flash(const QString &a1, const QString &a2);
    std::optional<QString> flash_check_mac();
    bool leave_check();

private:
    // Element i of the value list; throws when the station passed fewer values.
    QString &value(int index);
    QStringList queryRun(const QStringList &args);
    // Port, baud and run address of a write run, once the image in value imageIndex and the
    // port are known to be given; nothing, with the failure printed, when one is empty.
    std::optional<QStringList> writeOptions(int imageIndex);
    bool writeRun(const QStringList &args, const QString &successText);

    QStringList comport;
    QString line;
    std::unique_ptr<SleetwickProcess> sub;
};
