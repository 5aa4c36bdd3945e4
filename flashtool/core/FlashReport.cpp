/*
 * Builds worker reports; the function-local static registers their type once, even with concurrent
 * first callers.
 */
#include "core/FlashReport.h"

FW_REPORT makeFwReport(bool ok, const QString& text)
{
    FW_REPORT report;
    report.ok = ok;
    report.text = text;
    return report;
}

int fwReportTypeId()
{
    static const int id = qRegisterMetaType<FW_REPORT>("FW_REPORT");
    return id;
}
