#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// One batch of a send: offset and length in the bytes.
struct Batch
{
    int offset;
    int length;
};

// Batches of `size` bytes (the last one shorter); a size of 0 or less sends everything at once.
QList<Batch> batchPlan(int length, int size);

// One command of a debug command file: the bytes to send, how to show them, the wait after.
struct DebugCommand
{
    QByteArray bytes;
    bool hexLog = false;
    int waitMs = 0;
};

// The commands of a debug command file. Empty lines and lines holding "//" are skipped;
// at the first other line that is no command `errorLine` is set (counted from 1) and
// the list is empty.
struct DebugCommandFile
{
    QList<DebugCommand> commands;
    int errorLine = 0;
};
DebugCommandFile parseDebugCommandFile(QIODevice* file);

// Received bytes waiting to be shown on the debug page in blocks of the feed length.
// Unbounded, so a feed length beyond any ring size loses nothing.
class RxFeed
{
public:
    void append(const QByteArray& bytes) { held.append(bytes); }
    int count() const { return held.size(); }
    // The blocks of `length` bytes to show now: as many whole blocks as fit while more
    // than `length` bytes are held; none for a length of 0 or less.
    QList<QByteArray> takeBlocks(int length);
    QByteArray takeAll();
    void clear() { held.clear(); }

private:
    QByteArray held;
};
