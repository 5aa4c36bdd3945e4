#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// A worker's receive buffer with reply matchers of its own: no matcher is shared
// with the window's thread or with another worker.
class WorkerReplyBuffer
{
public:
    enum Reply { Ok, Error, Prompt, ImageRequest, Checksum, Bye };

    WorkerReplyBuffer();

    // Appends received bytes. Text past 1000 bytes empties the buffer (the new bytes
    // with it); a complete download transcript is dropped too.
    void append(const QByteArray& bytes);
    void clear() { m_data.clear(); }
    const QByteArray& data() const { return m_data; }
    // The bytes before the first zero byte, as UTF-8.
    QString text() const;
    bool holds(Reply reply) const;

    // 0 when the reply holds "#OK" and not "#ER"; the buffer is kept only after a
    // success that reached the prompt.
    int checkOk();
    // 0 when the image request came: everything up to one byte past it is consumed.
    int checkImageRequest();

private:
    const QRegularExpression& matcher(Reply reply) const;

    QByteArray m_data;
    QRegularExpression m_matchers[6];
};
