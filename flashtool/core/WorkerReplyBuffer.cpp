/*
 * Collects a worker's received bytes and judges the text among them against reply patterns. append
 * adds bytes and empties the buffer when it grows too long or a download has finished. The check
 * methods return 0 or 1 and also consume or drop what they judged, so a second call may see a
 * different buffer; holds only looks.
 */
#include "core/WorkerReplyBuffer.h"

#include "core/BootCommands.h"

namespace {

const int kMaxReplyText = 1000;

}  // namespace

WorkerReplyBuffer::WorkerReplyBuffer()
    // Fresh objects from the shared pattern texts: the matchers share no state.
    : m_matchers{QRegularExpression(replyOk.pattern()),           QRegularExpression(replyError.pattern()),
                 QRegularExpression(replyPrompt.pattern()),       QRegularExpression(replyImageRequest.pattern()),
                 QRegularExpression(replyChecksum.pattern()),     QRegularExpression(replyBye.pattern())}
{
}

const QRegularExpression& WorkerReplyBuffer::matcher(Reply reply) const
{
    // The enum value is the index, so the constructor's list must keep the order of Reply.
    return m_matchers[reply];
}

QString WorkerReplyBuffer::text() const
{
    const int zero = m_data.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? m_data : m_data.left(zero));
}

bool WorkerReplyBuffer::holds(Reply reply) const
{
    return text().contains(matcher(reply));
}

void WorkerReplyBuffer::append(const QByteArray& bytes)
{
    m_data.append(bytes);
    const QString t = text();
    // The limit applies to the text, so bytes after the first zero byte do not count towards it.
    if (t.toUtf8().size() > kMaxReplyText) {
        m_data.clear();
        return;
    }
    if (t.contains(matcher(ImageRequest)) && t.contains(matcher(Checksum)) && t.contains(matcher(Bye)))
        m_data.clear();
}

int WorkerReplyBuffer::checkOk()
{
    const QString t = text();
    if (t.contains(matcher(Ok)) && !t.contains(matcher(Error))) {
        if (!t.contains(matcher(Prompt)))
            m_data.clear();
        return 0;
    }
    m_data.clear();
    return 1;
}

int WorkerReplyBuffer::checkImageRequest()
{
    const QString t = text();
    const QRegularExpressionMatch match = matcher(ImageRequest).match(t);
    if (match.hasMatch()) {
        // Positions count characters of the text; remove the same span of bytes.
        const int end = t.left(match.capturedEnd()).toUtf8().size();
        // A match that ends after 20 bytes removes 21, bytes 0 to 20; if nothing follows the
        // match, remove stops at the end of the data.
        m_data.remove(0, end + 1);
        return 0;
    }
    // An error or a prompt stays in the buffer for a later check; other text without the request
    // is discarded.
    if (!t.contains(matcher(Error)) && !t.contains(matcher(Prompt)))
        m_data.clear();
    return 1;
}
