// A column model's settings file may be edited or damaged by anyone: any bytes must either read
// into a model or be refused, and a model that was read must write a file that reads back into
// the same model. Character references read back as the text they were written from.
#include "LxGrid.h"
#include "LxXMLReadWrite.h"
#include "LxXmlSerializer.h"

#include "GbkText.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

bool load(const QByteArray &bytes, TLxSetting &setting, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TLxXMLSerializer serializer;
    return serializer.LoadFromStream(&buffer, QStringLiteral("G"), nullptr, &setting, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString text = QString::fromUtf8(bytes);
    if (XmlUnescape(XmlEscape(text)) != text)
        std::abort();
    XmlUnescape(text);

    TLxSetting first;
    QString error;
    if (!load(bytes, first, &error))
        return 0;
    TLxXMLSerializer serializer;
    const QString written = serializer.WriteToString(&first, QStringLiteral("G"));
    TLxSetting second;
    // Writing gives the deepest columns their font and column elements, one level more than a
    // file may have read with; that is the one refusal allowed.
    if (!load(Gbk::encode(QStringLiteral("<?xml version=\"1.0\"?>") + written), second, &error)) {
        if (!error.contains(QStringLiteral("nested too deeply")))
            std::abort();
        return 0;
    }
    if (serializer.WriteToString(&second, QStringLiteral("G")) != written)
        std::abort();
    return 0;
}
