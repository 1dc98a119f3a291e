#pragma once
// A write-only buffer in front of a file: the download goes to disk in large pieces.
#include <QByteArray>

class QIODevice;

class TBufferedWriteStream
{
public:
    // A negative size means 65535. The device is not owned.
    TBufferedWriteStream(QIODevice *target, int bufferSize);
    ~TBufferedWriteStream(); // writes out what is left

    // Takes `size` bytes; false when the file refused a full buffer.
    bool Write(const char *data, qint64 size);
    bool Flush();
    qint64 Total() const { return m_total; }

private:
    QIODevice *m_target;
    QByteArray m_buffer;
    int m_capacity;
    qint64 m_total = 0;
};
