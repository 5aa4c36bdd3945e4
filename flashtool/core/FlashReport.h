#pragma once

#include <QMetaType>
#include <QString>

// A worker's one report to the window: success flag and the port name followed
// by the outcome.
struct FW_REPORT
{
    bool ok = false;
    QString text;
};

Q_DECLARE_METATYPE(FW_REPORT)

FW_REPORT makeFwReport(bool ok, const QString& text);

// The meta-type id of FW_REPORT, registered on the first call so that queued
// signals can carry reports between threads.
int fwReportTypeId();
