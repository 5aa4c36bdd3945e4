#pragma once

#include "HangBound.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>

using chipsim::kHangMs;

// Runs Corbelle against a stand-in Sleetwick: a shell script that records each argument list
// and prints the output file chosen by its third and fourth arguments ("-s0x4000", "-u1500000").
class StandInTest : public ::testing::Test
{
protected:
    struct Run
    {
        QByteArray out;        // Corbelle's standard output
        QByteArray record;     // the one line starting with '{', line end included
        QStringList diagnostics;
        int exitCode = -1;
    };

    // A fresh folder and stand-in.
    void SetUp() override;
    // Kills a stand-in that wrote its pid to "pid" and still runs.
    void TearDown() override;

    // Output of the stand-in when it is called with these third and fourth arguments.
    void reply(const QString &selector, const QByteArray &output);
    // Shell text the stand-in runs after its output for that selector.
    void then(const QString &selector, const QByteArray &shell);

    // Runs the Corbelle binary, or a copy of it, with $SLEETWICK set to `sleetwick` (unset when empty).
    // `whileRunning` acts on the started run and may wait for its end; a run that has not ended
    // within kHangMs after it returns is killed as a hang.
    Run corbelle(const QStringList &args, const QString &program = QString(),
                 const std::function<void(QProcess &)> &whileRunning = {});
    QString sleetwick;
    QString searchPath;  // PATH of the run when not empty
    QStringList calls() const;
    QByteArray log(const QString &line) const;
    QString work() const { return m_dir->filePath(QStringLiteral("work")); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString standIn() const { return m_dir->filePath(QStringLiteral("sleetwick.sh")); }

    static QByteArray readOutput(const char *first, const char *second);
    static QByteArray writeOutput(const QByteArray &results);
    static const QByteArray kBegin;
    static const QByteArray kEnd;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// StandInTest once per case of a table: GoogleTest builds it anew for every case.
template <class Case>
class StandInPerCase : public StandInTest, public ::testing::WithParamInterface<Case>
{
};

// The test name of a table case from its `name`: letters and digits kept, anything else '_'.
inline const auto caseName = [](const auto &info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
};

QString u8(const char *utf8);
void PrintTo(const QString &text, std::ostream *os);
QByteArray fileBytes(const QString &path);
