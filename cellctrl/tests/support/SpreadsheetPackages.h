#pragma once
// Small .xlsx and .ods packages written from code, for files no spreadsheet program would
// write (thousands of sheets, dimensions that lie, rows repeated a million times) and for
// saved formula results of a given kind. Parts are deflated as spreadsheet programs write
// them; an .ods's "mimetype" comes first and stored, as the format asks.
#include <QByteArray>
#include <QList>
#include <QString>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace sample {

// A zip package of the parts (name, bytes) in order, deflated or stored; empty when libzip fails.
inline QByteArray zipPackage(const std::vector<std::pair<QByteArray, QByteArray>> &parts, bool deflate = true)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t *zip = target ? zip_open_from_source(target, ZIP_TRUNCATE, &err) : nullptr;
    zip_error_fini(&err);
    if (!zip) {
        if (target)
            zip_source_free(target);
        return {};
    }
    zip_source_keep(target);
    for (const auto &[name, bytes] : parts) {
        void *copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *part = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
        const zip_int64_t index = part ? zip_file_add(zip, name.constData(), part, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (part)
                zip_source_free(part);
            zip_discard(zip);
            zip_source_free(target);
            return {};
        }
        // the fastest deflate: tests write packages of a hundred megabytes
        const bool deflated = deflate && name != "mimetype";
        zip_set_file_compression(zip, zip_uint64_t(index), deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflated ? 1 : 0);
    }
    QByteArray out;
    if (zip_close(zip) == 0 && zip_source_open(target) == 0) {
        zip_stat_t st;
        if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            out.resize(qsizetype(st.size));
            if (zip_source_read(target, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
        }
        zip_source_close(target);
    } else {
        zip_discard(zip);
    }
    zip_source_free(target);
    return out;
}

// An .xlsx of worksheets, each given as what stands inside its <worksheet> element (a
// <dimension>, <sheetData>, <mergeCells>, ...), named Sheet1, Sheet2, ...
inline QByteArray xlsxPackage(const QList<QByteArray> &sheets, bool deflate = true)
{
    QByteArray types = R"(<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
)";
    QByteArray book = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    for (qsizetype i = 1; i <= sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i);
        types += R"(<Override PartName="/xl/worksheets/sheet)" + n
            + R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
        book += R"(<sheet name="Sheet)" + n + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + R"("/>)";
        rels += R"(<Relationship Id="rId)" + n
            + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)"
            + n + R"(.xml"/>)";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                           R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                               + sheets[i - 1] + "</worksheet>");
    }
    types += "</Types>";
    book += "</sheets></workbook>";
    rels += "</Relationships>";
    parts.insert(parts.begin(), {{"[Content_Types].xml", types},
                                 {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
                                 {"xl/workbook.xml", book},
                                 {"xl/_rels/workbook.xml.rels", rels}});
    return zipPackage(parts, deflate);
}

// An .ods whose spreadsheet body holds `tables` (<table:table> elements and what they hold),
// with the cell styles `styles` (<style:style> elements) they may name.
inline QByteArray odsPackage(const QByteArray &tables, bool deflate = true, const QByteArray &styles = {})
{
    const QByteArray content = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">)"
        + (styles.isEmpty() ? QByteArray() : "<office:automatic-styles>" + styles + "</office:automatic-styles>")
        + "<office:body><office:spreadsheet>" + tables + "</office:spreadsheet></office:body></office:document-content>";
    const QByteArray manifest = R"(<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>)";
    return zipPackage({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                       {"content.xml", content},
                       {"META-INF/manifest.xml", manifest}},
                      deflate);
}

// `count` tables of one number cell each, named 表1, 表2, ...
inline QByteArray odsTables(int count)
{
    QByteArray tables;
    for (int i = 1; i <= count; ++i)
        tables += R"(<table:table table:name="表)" + QByteArray::number(i)
            + R"("><table:table-row><table:table-cell office:value-type="float" office:value=")" + QByteArray::number(i)
            + R"("/></table:table-row></table:table>)";
    return tables;
}

} // namespace sample
