#pragma once

#include <QString>

// A failure that ends the task inside the entry's guard: its text becomes the FAIL reason.
class StationFailure
{
public:
    explicit StationFailure(QString text) : m_text(std::move(text)) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};
