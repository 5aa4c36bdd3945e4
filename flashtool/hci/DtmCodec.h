#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QIODevice;

// Direct Test Mode events: 16 bits, high byte first. Bit 15 tells a packet report (1)
// from a status event (0); bit 0 of a status event is its error bit.
int dtmValue(quint8 b0, quint8 b1);  // the low 15 bits
bool isReportEvent(quint8 b0);
bool isStatusError(quint8 b0, quint8 b1);
int statusResponse(quint8 b0, quint8 b1);      // bits 1 to 14 of a status event
QString dtmEventHex(quint8 b0, quint8 b1);     // "80 25"
QString testEventMessage(quint8 b0, quint8 b1);  // the labelled block of the test-file decoding
QString statusErrorText(quint8 b0, quint8 b1);   // a failed status event with its code

// What a command word is answered with: a status event, a packet report (the test
// end) or either (a query's value, whose bit 15 carries nothing).
enum class DtmAnswer { Status, Report, Either };
bool answersAs(DtmAnswer kind, quint8 b0);

// The answer to a word among the bytes received since it was sent. Bytes in front
// of it that are no part of it are consumed with a note each.
struct DtmPick
{
    enum Outcome {
        Wait,          // no answer yet
        Taken,         // answer holds it
        ReportsBegan,  // reports stream in where the answer should be; they stay
    };
    Outcome outcome = Wait;
    QByteArray answer;
    int consumed = 0;        // bytes to take from the front, the answer's included
    bool candidate = false;  // Wait: one event fits, but an earlier word's late answer may come first
    QStringList notes;
};

// late: how an earlier word that timed out is answered; the first event held is its
// late answer when it answers that way and the event behind it answers this word.
// lastLook: take a lone event all the same. reportsMayBegin: the word starts the
// automatic receive reports.
DtmPick pickDtmAnswer(const QByteArray& held, DtmAnswer expected, bool reportsMayBegin,
                      std::optional<DtmAnswer> late, bool lastLook);

// Direct Test Mode command lines, each byte as two upper-case digits and a blank.
QString dtmLine(int b0, int b1);
QString phyModeLine(const QString& phy);
int channelMaximum(const QString& phy);  // highest channel of the radio mode's band

// The RF panel's values, read from their fields and checked against their ranges.
struct RfValues
{
    int channel = 0;
    int length = 0;
    int packetType = 0;
    int freqOffset = 0;  // kHz
    int power = 0;
    int tpcal = 0;
};

struct RfFieldTexts
{
    QString phy, channel, length, packetType, freqOffset, power, tpcal;
};

// False with `error` naming the first field that is not a number in its range.
bool readRfValues(const RfFieldTexts& texts, RfValues* values, QString* error);

// The words built from checked values; every field is masked to its width.
QString tpcalLine(int tpcal);
QString freqOffsetLine(int kHz);
QString powerLine(int power);
QString toneLine(int control, int channel);
QString testLine(int command, int channel, int length, int packetType);

// The RF auto mode's field for a report: 0 COUNT, 1 FOFF, 2 RSSI, 3 CARR_SENS, by the
// number of reports already taken; and the number it shows.
int rfReportField(int reportCount);
int rfReportNumber(int field, int value);

// A system file holding Direct Test Mode sections ("Test_... Name" headers).
bool isTestSystemFile(QIODevice* file);
