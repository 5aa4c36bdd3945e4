/*
 * Keeps received bytes in a circular store addressed by two indices: push advances the write
 * index, pop the read index, both modulo kSlots. Equal indices mean empty, so a push that would
 * make them meet first moves the read index on. The peeking methods and mid leave both indices
 * alone.
 */
#include "core/RxRingBuffer.h"

RxRingBuffer::RxRingBuffer() : storage(kSlots, '\0') {}

int RxRingBuffer::count() const
{
    // Adding kSlots keeps the dividend positive after the write index has wrapped: write 5 and
    // read 990 give (5 - 990 + 1000) % 1000 = 15.
    return (writeIndex - readIndex + kSlots) % kSlots;
}

void RxRingBuffer::clear()
{
    readIndex = 0;
    writeIndex = 0;
}

void RxRingBuffer::push(char byte)
{
    if ((writeIndex + 1) % kSlots == readIndex)
        readIndex = (readIndex + 1) % kSlots;
    storage[writeIndex] = byte;
    writeIndex = (writeIndex + 1) % kSlots;
}

void RxRingBuffer::append(const QByteArray& bytes)
{
    for (char b : bytes)
        push(b);
}

char RxRingBuffer::pop()
{
    if (isEmpty())
        return 0;
    const char b = storage.at(readIndex);
    readIndex = (readIndex + 1) % kSlots;
    return b;
}

char RxRingBuffer::peek() const
{
    return isEmpty() ? 0 : storage.at(readIndex);
}

char RxRingBuffer::peekAt(int k) const
{
    if (isEmpty())
        return 0;
    // Beyond the held count this is the slot's leftover content, on purpose.
    const int slot = ((readIndex + k) % kSlots + kSlots) % kSlots;
    return storage.at(slot);
}

QByteArray RxRingBuffer::mid(int k, int n) const
{
    if (isEmpty() || n <= 0)
        return QByteArray();
    const int start = ((readIndex + k) % kSlots + kSlots) % kSlots;
    // The slice is cut at the end of the storage; it does not wrap to slot 0.
    return storage.mid(start, qMin(n, kSlots - start));
}

QByteArray RxRingBuffer::take(int n)
{
    QByteArray out;
    if (n <= 0)
        return out;
    out.reserve(n);
    // Pops past the held bytes append zeros: take(5) with 3 bytes held gives those 3 and two
    // zeros.
    for (int i = 0; i < n; ++i)
        out.append(pop());
    return out;
}

QByteArray RxRingBuffer::takeAll()
{
    return take(count());
}
