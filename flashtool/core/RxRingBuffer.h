#pragma once

#include <QByteArray>

// Fixed 1000-slot receive ring; one slot always stays free, so it holds at most
// 999 bytes. A push into a full ring drops the oldest byte.
class RxRingBuffer
{
public:
    static constexpr int kSlots = 1000;

    RxRingBuffer();

    int count() const;
    void clear();
    void push(char byte);
    void append(const QByteArray& bytes);
    char pop();
    char peek() const;
    char peekAt(int k) const;
    QByteArray mid(int k, int n) const;
    QByteArray take(int n);
    QByteArray takeAll();

private:
    bool isEmpty() const { return readIndex == writeIndex; }

    QByteArray storage;
    int readIndex = 0;
    int writeIndex = 0;
};
