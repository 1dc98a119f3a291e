/*
 * Collects written bytes in memory and passes them to the target device one full buffer at a time.
 * Write fills the buffer and flushes each time it is full; the destructor flushes the remainder.
 */
#include "StreamUtils.h"

#include <QIODevice>

TBufferedWriteStream::TBufferedWriteStream(QIODevice *target, int bufferSize)
    : m_target(target), m_capacity(bufferSize < 0 ? 65535 : qMax(bufferSize, 1))
{
    m_buffer.reserve(m_capacity);
}

TBufferedWriteStream::~TBufferedWriteStream() { Flush(); }

bool TBufferedWriteStream::Write(const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 room = m_capacity - m_buffer.size();
        const qint64 take = qMin(room, size);
        m_buffer.append(data, take);
        data += take;
        size -= take;
        m_total += take;
        if (m_buffer.size() >= m_capacity && !Flush())
            return false;
    }
    return true;
}

bool TBufferedWriteStream::Flush()
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = m_target && m_target->write(m_buffer) == m_buffer.size();
    // The buffer is emptied even when the device took fewer bytes, so a failed piece is not
    // retried.
    m_buffer.clear();
    return ok;
}
