#pragma once
// Generated data shared by the benchmarks that need realistic sheet texts.
#include "Base64.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <iterator>
#include <zlib.h>

// A workbook-like buffer of a few KB (cell texts, numbers, formatting runs), deflated and in
// Base64 with line breaks, as tables are stored.
inline QString makeSheetText(QRandomGenerator &random)
{
    static const char *const words[] = {"检验批", "隐蔽工程", "钢筋", "混凝土", "模板", "砌体", "验收",
                                        "合格", "施工单位", "监理单位", "C30", "HRB400", "mm", "部位"};
    QByteArray raw;
    const int cells = 150 + int(random.bounded(250));
    for (int i = 0; i < cells; ++i) {
        raw += QByteArray::number(int(random.bounded(60))) + ',' + QByteArray::number(int(random.bounded(12))) + ';';
        raw += words[random.bounded(int(std::size(words)))];
        raw += QByteArray::number(random.generateDouble() * 1000, 'f', 2);
        for (int k = 0; k < 6; ++k)
            raw += char(random.bounded(256));
    }
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(int(size));
    return QString::fromLatin1(Base64Encode(packed, true));
}
