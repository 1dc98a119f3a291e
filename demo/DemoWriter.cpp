/*
 * Builds every file of the demo program folder: two SQLite template libraries, an SQLite seal
 * table holding drawn PNG seals, GBK-encoded XML and INI settings, a UTF-8 hint page and a sample
 * project filed through the project model. writeDemoFolder runs one step per file. Each step
 * resolves the stored backslash path under the program folder, creates its folders, and records
 * either the stored path or an error; a failed step does not stop the ones after it. AsideDatabase
 * builds each database in a separate file and renames it over the target only once it is complete.
 * The sample project rebuilds the library entries with the same names and codes to look up the
 * parent templates of its tables.
 */
#include "DemoWriter.h"

#include "DemoFont.h"

#include "Base64.h"
#include "DemoForms.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "KyProjectUnit.h"
#include "ProgramPaths.h"
#include "SqliteDb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>
#include <QtMath>

#include <filesystem>
#include <system_error>

namespace Demo {

namespace {

// Subfolder of the program folder that receives the libraries, the variables and settings XML and
// the seal database.
const QString kSystemFolder = QStringLiteral("系统数据");
// Subfolder that receives the sample project.
const QString kProjectFolder = QStringLiteral("工程文件");

// Builds an SQLite file aside under a unique name and moves it over the target in one step.
class AsideDatabase
{
public:
    // The aside file is created in the target's own folder, so the later rename stays on one file
    // system and can replace the target in one step.
    explicit AsideDatabase(const QString &target) : m_target(target)
    {
        QTemporaryFile file(QFileInfo(target).absolutePath() + QStringLiteral("/.demo-XXXXXX.db"));
        // Without this the QTemporaryFile would delete the file when it goes out of scope at the
        // end of the constructor.
        file.setAutoRemove(false);
        // If creation fails, m_aside stays empty and open() reports the error instead of opening
        // anything.
        if (file.open()) {
            m_aside = file.fileName();
            // Closed again so that SqliteDb can open the same file by its name.
            file.close();
        }
    }
    // If commit() has not succeeded, the unfinished aside file is deleted, and a failed write
    // leaves the existing target as it was.
    ~AsideDatabase()
    {
        m_db.close();
        if (!m_aside.isEmpty())
            QFile::remove(m_aside);
    }

    // The returned pointer refers to this object's member and is valid only while the
    // AsideDatabase lives; `error` is written without a null check, so callers must pass one.
    SqliteDb *open(QString *error)
    {
        if (m_aside.isEmpty() || !m_db.open(m_aside, SqliteDb::OpenMode::ReadWrite)) {
            *error = QStringLiteral("cannot create a file beside %1 %2").arg(m_target, m_db.errorText());
            return nullptr;
        }
        return &m_db;
    }

    bool commit(QString *error)
    {
        // The database is closed first, so its data is written out and no open handle holds the
        // file while it is renamed.
        m_db.close();
        // The aside file was made private; the finished database is an ordinary data file.
        QFile::setPermissions(m_aside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        std::error_code ec;
        // Replaces the target in one step (rename(2), MoveFileEx with replace on Windows).
        std::filesystem::rename(std::filesystem::path(m_aside.toStdU16String()),
                                std::filesystem::path(m_target.toStdU16String()), ec);
        if (ec) {
            *error = QStringLiteral("cannot replace %1: %2").arg(m_target, QString::fromStdString(ec.message()));
            return false;
        }
        // Once cleared, the destructor no longer has a file to remove; the aside name is now the
        // target.
        m_aside.clear();
        return true;
    }

private:
    QString m_target;
    // Path of the aside file; empty when it could not be created or after a successful commit.
    QString m_aside;
    SqliteDb m_db;
};

// Runs `sql` and copies the database's error text into `error` on failure. An empty `params` takes
// the plain exec path, which the multi-statement schema strings below rely on.
bool run(SqliteDb &db, const QString &sql, const QVariantList &params, QString *error)
{
    const bool ok = params.isEmpty() ? db.exec(sql) : db.exec(sql, params);
    if (!ok)
        *error = db.errorText();
    return ok;
}

// An empty byte array is stored as SQL NULL rather than an empty BLOB. A template without an
// example therefore has a NULL FileObjX, and readers see it as an invalid value.
QVariant bytesOrNull(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

// One entry of the variables XML; `project` selects VarType PROJECT or SYSTEM and decides whether
// the entry appears in the sample project's variables.
struct Variable {
    QString name;
    QString content;
    QString cellType;      // "普通" or "下拉框"
    // Holds the choices of a drop-down ("下拉框") variable; empty for ordinary ones.
    QString dropItems;     // CR LF separated
    QString allowInput;
    bool project = true;
};

// The demo's variables: the project ones carry the sample project's values as defaults only
// for the project file; the variables file keeps them empty.
QList<Variable> variables()
{
    // Shorthand for an ordinary project variable with no default content and no drop-down.
    const auto p = [](const QString &name) { return Variable{name, {}, QStringLiteral("普通"), {}, {}, true}; };
    QList<Variable> list = {
        p(QStringLiteral("工程名称")), p(QStringLiteral("建设单位")), p(QStringLiteral("设计单位")),
        p(QStringLiteral("勘察单位")), p(QStringLiteral("监理单位")), p(QStringLiteral("施工单位")),
        p(QStringLiteral("工程地点")), p(QStringLiteral("项目经理")), p(QStringLiteral("项目技术负责人")),
        p(QStringLiteral("总监理工程师")), p(QStringLiteral("建筑面积")),
        Variable{QStringLiteral("结构类型"), QStringLiteral("框架结构"), QStringLiteral("下拉框"),
                 QStringLiteral("框架结构\r\n框架剪力墙结构\r\n剪力墙结构\r\n砖混结构\r\n钢结构"),
                 QStringLiteral("True"), true},
        Variable{QStringLiteral("天气"), QStringLiteral("晴"), QStringLiteral("下拉框"),
                 QStringLiteral("晴\r\n多云\r\n阴\r\n小雨\r\n中雨\r\n大雨\r\n雪"), QStringLiteral("True"), false},
        Variable{QStringLiteral("资料员"), QStringLiteral("张晓燕"), QStringLiteral("普通"), {}, {}, false},
        Variable{QStringLiteral("企业名称"), QStringLiteral("滨江建设集团有限公司"), QStringLiteral("普通"), {}, {}, false},
    };
    return list;
}

// Builds a ProjectInfos root with one Info per variable, in list order. With `projectOnly`, system
// variables are skipped. Content comes from `values` when the name is present there, otherwise
// from the variable's own default. For example, writeVariables passes an empty map, so 天气 gets 晴
// and 工程名称 stays empty.
pugi::xml_document variablesDocument(bool projectOnly, const QMap<QString, QString> &values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ProjectInfos");
    for (const Variable &v : variables()) {
        if (projectOnly && !v.project)
            continue;
        pugi::xml_node info = root.append_child("Info");
        // A name missing from `values` falls back to the default, so partial maps are fine.
        const QString content = values.value(v.name, v.content);
        info.append_attribute("Name").set_value(v.name.toUtf8().constData());
        info.append_attribute("Content").set_value(content.toUtf8().constData());
        info.append_attribute("CellType").set_value(v.cellType.toUtf8().constData());
        info.append_attribute("DropItems").set_value(v.dropItems.toUtf8().constData());
        info.append_attribute("AllowInput").set_value(v.allowInput.toUtf8().constData());
        info.append_attribute("VarType").set_value(v.project ? "PROJECT" : "SYSTEM");
    }
    return doc;
}

bool saveXml(const pugi::xml_document &doc, const QString &path, QString *error)
{
    // Saved through GbkXml; the tests read these files back expecting a GB2312 XML declaration.
    return GbkXml::saveFile(doc, path, true, error);
}

// `ItemID` of the template named `name` in a library made from `catalogue`.
qint64 templateId(const QList<LibraryEntry> &entries, const QString &name)
{
    // Type 4 entries are templates, as the tests' parent checks show. The first entry with a
    // matching name wins, and -1 means none, which writeSampleProject reports as a missing form.
    for (const LibraryEntry &e : entries) {
        if (e.typeId == 4 && e.name == name)
            return e.itemId;
    }
    return -1;
}

// A library is named by its file name without extension.
QString libraryName(bool municipal)
{
    // Strips the folders and the extension from the stored path, e.g. "市政工程\\市政道路工程资料.dbx" gives
    // "市政道路工程资料".
    return QFileInfo(ProgramPaths::fromStored(municipal ? municipalLibraryPath() : buildingLibraryPath())).completeBaseName();
}

// Searches every category in order and returns the first form with that name. The pointer points
// into `catalogue`, so the list must outlive its use.
const FormDef *findForm(const QList<CategoryDef> &catalogue, const QString &name)
{
    for (const CategoryDef &c : catalogue) {
        for (const FormDef &f : c.forms) {
            if (f.name == name)
                return &f;
        }
    }
    return nullptr;
}

} // namespace

QString buildingLibraryPath()
{
    return QStringLiteral("建筑工程资料.dbx");
}

QString municipalLibraryPath()
{
    // The municipal library sits in its own subfolder, which the step in writeDemoFolder creates
    // before writing.
    return QStringLiteral("市政工程\\市政道路工程资料.dbx");
}

QString sampleProjectName()
{
    return QStringLiteral("滨江花园一期3#住宅楼.vdpk");
}

// Builds the entries from the catalogue, creates the schema in the aside file, inserts every entry
// inside one transaction, adds the PartData root row, and commits the transaction before swapping
// the file in. On any failure the function returns early, and the AsideDatabase destructor
// discards the aside file.
bool writeLibrary(const QString &path, bool municipal, QString *error)
{
    const QList<LibraryEntry> entries = municipal ? libraryEntries(libraryName(true), QStringLiteral("SZDLGCZL"), municipalCatalogue())
                                                  : libraryEntries(libraryName(false), QStringLiteral("JZGCZL"), buildingCatalogue());
    AsideDatabase aside(path);
    SqliteDb *db = aside.open(error);
    if (!db)
        return false;
    // Only Patternkit receives template rows; PartData gets just its root row below. ItemID is
    // AUTOINCREMENT, but every insert supplies the entry's own ID, so IDs match those computed by
    // libraryEntries.
    const bool schema =
        run(*db, QStringLiteral(
            "CREATE TABLE DVer (Version VARCHAR(10));"
            "INSERT INTO DVer (Version) VALUES ('1.1');"
            "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER PRIMARY KEY AUTOINCREMENT, "
            "PrepOrdNum VARCHAR(50), BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, "
            "P_ItemID INTEGER, FileObj BLOB, FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50), "
            "XType INTEGER);"
            "CREATE INDEX IX_Patternkit_Parent ON Patternkit (P_ItemID, iPartIndex);"
            "CREATE TABLE PartData (iPartIndex INTEGER, ItemID INTEGER, Name VARCHAR(255), TypeID INTEGER, "
            "P_ItemID INTEGER, FileObj BLOB, FileObjX BLOB, IsRoot INTEGER, SpellingCode VARCHAR(255), "
            "PrepOrdNum VARCHAR(50), BreakChar VARCHAR(50), Password VARCHAR(50), XType INTEGER);"), {}, error);
    if (!schema)
        return false;
    SqliteTransaction transaction(*db);
    // XType is fixed at 0 for every row, which the library test checks.
    SqliteStatement insert = db->prepare(QStringLiteral(
        "INSERT INTO Patternkit (iPartIndex, ItemID, Name, TypeID, P_ItemID, FileObj, FileObjX, SpellingCode, XType) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"));
    if (!insert.isValid()) {
        *error = db->errorText();
        return false;
    }
    for (const LibraryEntry &e : entries) {
        // Reset before each row so the prepared statement can be bound and run again.
        insert.reset();
        // Empty sheet blobs become NULL through bytesOrNull.
        if (!insert.bindAll({e.partIndex, e.itemId, e.name, e.typeId, e.parentId, bytesOrNull(e.fileObj),
                             bytesOrNull(e.fileObjX), e.spellingCode})
            || !insert.exec()) {
            *error = db->errorText();
            return false;
        }
    }
    // The part data's root row: the library itself.
    if (!run(*db, QStringLiteral("INSERT INTO PartData (iPartIndex, ItemID, Name, TypeID, P_ItemID, IsRoot, XType) "
                                 "VALUES (0, 0, ?, 1, -1, 1, 0)"),
             {QFileInfo(ProgramPaths::fromStored(path)).completeBaseName()}, error))
        return false;
    // The transaction is committed before aside.commit closes the database and renames it.
    if (!transaction.commit()) {
        *error = db->errorText();
        return false;
    }
    return aside.commit(error);
}

QByteArray drawSeal(const QString &unit, const QString &purpose)
{
    // A 240-pixel square with a transparent background, so only the seal itself shows where it is
    // stamped.
    const int size = 240;
    const QColor red(216, 30, 36);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QPointF centre(size / 2.0, size / 2.0);
        p.setPen(QPen(red, 7));
        p.setBrush(Qt::NoBrush);
        // The ring has radius 114 around (120, 120) and a 7-pixel pen, covering 110.5 to 117.5
        // pixels from the centre; at the top that is y = 2.5 to 9.5.
        p.drawEllipse(centre, size / 2.0 - 6, size / 2.0 - 6);

        // The five-pointed star in the middle.
        QPainterPath star;
        // Ten vertices alternate between outer and inner radius at 36° steps, starting straight up
        // (-90°). The first vertex lands at (120, 90).
        const double outer = 30, inner = outer * 0.382;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 == 0) ? outer : inner;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
            if (i == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, red);

        QFont font;
        // Families are tried in order, so some installed CJK serif or sans font draws the
        // characters on each platform.
        font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
        font.setPixelSize(26);
        font.setBold(true);
        p.setFont(font);
        p.setPen(red);

        // The unit's name along the upper rim, from lower left over the top to lower right.
        const int n = int(unit.size());
        // The arc grows by 22° per character plus 20°, capped at 240°. For example, 9 characters
        // span 218°, and 10 or more span 240°.
        const double span = qMin(240.0, 22.0 * n + 20);
        const double radius = size / 2.0 - 34;
        for (int i = 0; i < n; ++i) {
            // Characters are spread evenly from -span/2 to +span/2, measured clockwise from the
            // top. A single character sits at 0°, straight up. With 10 characters the step is
            // 240/9 ≈ 26.7°.
            const double angle = -span / 2 + (n == 1 ? span / 2 : span * i / (n - 1));
            p.save();
            p.translate(centre);
            p.rotate(angle);
            // After rotating about the centre, the origin moves out to radius 86, where the 30×30
            // box centres the glyph upright relative to the rim.
            p.translate(0, -radius);
            const QRectF box(-15, -15, 30, 30);
            p.drawText(box, Qt::AlignCenter, unit.mid(i, 1));
            p.restore();
        }
        font.setPixelSize(22);
        p.setFont(font);
        // The purpose line sits in a 30-pixel band starting 38 pixels below the centre, under the
        // star.
        p.drawText(QRectF(0, centre.y() + 38, size, 30), Qt::AlignHCenter | Qt::AlignVCenter, purpose);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory; the bytes go straight into the MarkingFile BLOB.
    image.save(&buffer, "PNG");
    return png;
}

// Creates the Stampery table in an aside file, inserts one row per seal with its drawn PNG, and
// swaps the file in.
bool writeSealDatabase(const QString &path, QString *error)
{
    AsideDatabase aside(path);
    SqliteDb *db = aside.open(error);
    if (!db)
        return false;
    // Desc is quoted because DESC is an SQL keyword.
    if (!run(*db, QStringLiteral("CREATE TABLE Stampery (ID INTEGER PRIMARY KEY, Name VARCHAR(255), "
                                 "SubordinateUnit VARCHAR(255), \"Desc\" TEXT, MarkingFile BLOB, "
                                 "MoreX VARCHAR(255), SortX INTEGER)"), {}, error))
        return false;
    struct Seal { QString name, unit, desc, purpose; };
    const Seal seals[] = {
        {QStringLiteral("施工单位项目章"), QStringLiteral("滨江建设集团有限公司"),
         QStringLiteral("用于施工单位签章栏"), QStringLiteral("项目专用章")},
        {QStringLiteral("监理单位项目章"), QStringLiteral("华信工程监理有限公司"),
         QStringLiteral("用于监理单位签章栏"), QStringLiteral("监理专用章")},
    };
    // IDs start at 1, and SortX repeats the ID, so the seals sort in list order.
    int id = 0;
    for (const Seal &s : seals) {
        ++id;
        // MoreX holds the image's file extension.
        if (!run(*db, QStringLiteral("INSERT INTO Stampery (ID, Name, SubordinateUnit, \"Desc\", MarkingFile, MoreX, SortX) "
                                     "VALUES (?, ?, ?, ?, ?, '.png', ?)"),
                 {id, s.name, s.unit, s.desc, drawSeal(s.unit, s.purpose), id}, error))
            return false;
    }
    return aside.commit(error);
}

// The designer's list for automatic identification: each demo variable with the other labels
// forms use for it.
bool writeAutoIdent(const QString &path, QString *error)
{
    // An INI file with one section; each line maps a variable to other labels for it, and an empty
    // right side means no alternatives. The lines use CR LF and are written in GBK.
    const QString text = QStringLiteral(
        "; 自动标记变量：变量名称=表格中表示同一变量的其他标签，用逗号分隔\r\n"
        "[名称变量]\r\n"
        "工程名称=项目名称,单位工程名称,工程项目名称\r\n"
        "建设单位=建设单位名称,业主单位\r\n"
        "设计单位=设计单位名称\r\n"
        "勘察单位=勘察单位名称\r\n"
        "监理单位=监理单位名称\r\n"
        "施工单位=施工单位名称,承包单位\r\n"
        "工程地点=工程地址,建设地点\r\n"
        "项目经理=项目负责人\r\n"
        "项目技术负责人=技术负责人\r\n"
        "总监理工程师=总监\r\n"
        "建筑面积=\r\n"
        "结构类型=结构形式\r\n"
        "天气=\r\n"
        "资料员=记录人\r\n");
    return Gbk::writeFile(path, text, error);
}

// The groups of the special-characters palette.
bool writeConstChar(const QString &path, QString *error)
{
    // One section per palette group, each with a comma-separated Char list.
    const QString text = QStringLiteral(
        "[常用符号]\r\nChar=℃,±,×,÷,≤,≥,≠,≈,‰,%,°,′,″,§,№,※,√,∑,∞,→,←,↑,↓,Φ,φ\r\n"
        // The last four are drawn by the private font in "字体注册".
        "[钢筋符号]\r\nChar=Φ,ΦR,ΦF,ΦL,HPB300,HRB400,HRB500,\uE000,\uE001,\uE002,\uE003\r\n"
        "[单位]\r\nChar=mm,cm,m,m²,m³,kg,t,kN,kN·m,MPa,kPa,kg/m³\r\n"
        "[序号]\r\nChar=①,②,③,④,⑤,⑥,⑦,⑧,⑨,⑩,⑴,⑵,⑶,⑷,⑸,Ⅰ,Ⅱ,Ⅲ,Ⅳ,Ⅴ\r\n"
        "[希腊字母]\r\nChar=α,β,γ,δ,ε,η,θ,λ,μ,ν,ξ,π,ρ,σ,τ,ω,Δ,Σ,Ω\r\n");
    return Gbk::writeFile(path, text, error);
}

// The updater's settings as an installation delivers them: the product's names and version and the
// main program; the update site is left for the user to enter in the updater's settings.
bool writeUpdaterSettings(const QString &path, QString *error)
{
    // The version comes from the QUARROW_VERSION build macro, which the tests compare against;
    // RemoteSite stays empty on purpose.
    const QString text = QStringLiteral(
        "[Config]\r\nProductName=Quarrow 工程资料管理系统\r\nProductInsideName=Quarrow\r\nSelfInsideName=Freshet\r\n"
        "FreshetHome=update\r\nProductVer=%1\r\nMainExeName=Quarrow\r\nRemoteSite=\r\n"
        "[LaunchFlag]\r\nUpdate=1\r\n[UI]\r\nUpMode=0\r\nUpType=0\r\n")
                             .arg(QStringLiteral(QUARROW_VERSION));
    return Gbk::writeFile(path, text, error);
}

// The page the updater shows when no hint page is configured.
bool writeUpdaterHint(const QString &path, QString *error)
{
    const QString html = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><title>在线升级</title></head><body>"
        "<h3>Quarrow 在线升级</h3>"
        "<p>升级程序从升级网站或局域网共享文件夹取得新版本的文件，先更新自身，再更新工程资料管理系统。</p>"
        "<p>请在“升级设置”中填写网络下载地址或局域网共享路径，然后点击“检查版本”。</p>"
        "<p>升级开始时，工程资料管理系统会保存正在编辑的表格并退出；升级完成后点击“运行软件”重新启动它。</p>"
        "</body></html>");
    // Written as UTF-8 bytes to match the page's meta charset, not through the GBK writer. Unlike
    // the other writers, this one accepts a null `error`.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html.toUtf8()) < 0) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writeVariables(const QString &path, QString *error)
{
    // Writes all variables, system ones included, each with its own default content.
    return saveXml(variablesDocument(false, {}), path, error);
}

bool writeAppConfig(const QString &path, QString *error)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("configuration");
    pugi::xml_node settings = root.append_child("appSettings");
    // Appends `<add k="kv" v="vv"/>` under `parent`; both sections use it with different attribute
    // names.
    const auto add = [](pugi::xml_node parent, const char *k, const char *kv, const char *v, const char *vv) {
        pugi::xml_node node = parent.append_child("add");
        node.append_attribute(k).set_value(kv);
        node.append_attribute(v).set_value(vv);
    };
    add(settings, "key", "自动备份时间间隔", "value", "600");
    add(settings, "key", "变量格的背景色", "value", "$004696F7");
    add(settings, "key", "自动提示变量格的背景色", "value", "True");
    pugi::xml_node templates = root.append_child("appTemplates");
    // The libraries are listed by base name, with ord 0 for the building library and 1 for the
    // municipal one, the order the settings test expects.
    add(templates, "name", QFileInfo(buildingLibraryPath()).completeBaseName().toUtf8().constData(), "ord", "0");
    add(templates, "name",
        QFileInfo(ProgramPaths::fromStored(municipalLibraryPath())).completeBaseName().toUtf8().constData(), "ord", "1");
    return saveXml(doc, path, error);
}

bool writeSampleProject(const QString &path, QString *error)
{
    const QList<CategoryDef> building = buildingCatalogue();
    const QList<CategoryDef> municipal = municipalCatalogue();
    // The entries are rebuilt with the same library names and codes as writeLibrary uses. The
    // parent IDs looked up from them match the stored rows as long as both calls yield the same
    // ItemIDs.
    const QList<LibraryEntry> buildingIds = libraryEntries(libraryName(false), QStringLiteral("JZGCZL"), building, false);
    const QList<LibraryEntry> municipalIds = libraryEntries(libraryName(true), QStringLiteral("SZDLGCZL"), municipal, false);

    // Filled with no date; only its variable values are used, to fill the project's variables.
    const FormFill values = sampleFill(QString());
    const QByteArray variablesXml = GbkXml::save(variablesDocument(true, values.variables));

    // Built through the project model, as the program itself files tables, so the sample is a
    // project the program wrote; like a new project, it gets its GUID when a user first opens it.
    TKyProject project;
    const auto failed = [&]() {
        *error = project.LastError();
        return false;
    };
    // The project starts on the building library and then borrows the municipal one under number
    // 1, the number the municipal table's dbid uses.
    if (!project.CreateProject(path, buildingLibraryPath(), QString::fromLatin1(Base64Encode(variablesXml, true)))
        || !project.AddBorrowedLibrary(path, QStringLiteral("1=") + municipalLibraryPath()))
        return failed();

    // dbid 0 files a table against the project's own library; 1 files it against the borrowed
    // municipal library.
    struct Table { QString form; QString name; QDate date; int dbid; };
    const Table tables[] = {
        {QStringLiteral("施工日志"), QStringLiteral("施工日志（3月16日）"), QDate(2026, 3, 16), 0},
        {QStringLiteral("施工日志"), QStringLiteral("施工日志（3月17日）"), QDate(2026, 3, 17), 0},
        {QStringLiteral("技术交底记录"), QStringLiteral("二层顶板钢筋技术交底"), QDate(2026, 3, 10), 0},
        {QStringLiteral("检验批质量验收记录"), QStringLiteral("二层顶板钢筋安装检验批"), QDate(2026, 3, 18), 0},
        {QStringLiteral("隐蔽工程验收记录"), QStringLiteral("二层顶板钢筋隐蔽验收"), QDate(2026, 3, 18), 0},
        {QStringLiteral("安全技术交底记录"), QStringLiteral("钢筋班组安全技术交底"), QDate(2026, 2, 27), 0},
        {QStringLiteral("沟槽开挖检查记录"), QStringLiteral("室外排水管沟槽检查"), QDate(2026, 4, 2), 1},
    };
    for (const Table &t : tables) {
        const QList<CategoryDef> &catalogue = t.dbid == 0 ? building : municipal;
        const FormDef *form = findForm(catalogue, t.form);
        // Looks up the form's template in the same library the dbid selects; both the form and the
        // template must exist, or the whole project write fails.
        const qint64 parent = templateId(t.dbid == 0 ? buildingIds : municipalIds, t.form);
        if (!form || parent < 0) {
            *error = QStringLiteral("no demo form %1").arg(t.form);
            return false;
        }
        // Each table is filled with its own date in ISO form (yyyy-MM-dd).
        const QByteArray sheet = filledSheet(*form, sampleFill(t.date.toString(Qt::ISODate)));
        // Every table gets a fresh ID from the project, and its parent is the template's ItemID.
        const TNodeRec rec{5, project.GetNextFileId(), t.name, int(parent)};
        // The sheet bytes pass through Latin-1 so that each byte maps to one character unchanged.
        if (!project.AddFileNode(path, rec, t.dbid, t.date, QString::fromLatin1(sheet)))
            return failed();
    }
    return true;
}

WriteResult writeDemoFolder(const QString &programFolder)
{
    WriteResult result;
    const QDir base(programFolder);
    // Resolves the stored path under the program folder and creates its parent folders before
    // writing. On success it records the stored path; otherwise it clears `ok` and records
    // "stored: error", then returns so the next step still runs.
    const auto step = [&](const QString &stored, const std::function<bool(const QString &, QString *)> &write) {
        const QString path = base.filePath(ProgramPaths::fromStored(stored));
        QString error;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            error = QStringLiteral("cannot create the folder of %1").arg(path);
        } else if (write(path, &error)) {
            result.written.append(stored);
            return;
        }
        result.ok = false;
        result.errors.append(stored + QStringLiteral(": ") + error);
    };
    // Stored paths use backslashes; fromStored inside `step` turns them into paths for this
    // platform.
    const QString sys = kSystemFolder + QLatin1Char('\\');
    step(sys + buildingLibraryPath(), [](const QString &p, QString *e) { return writeLibrary(p, false, e); });
    step(sys + municipalLibraryPath(), [](const QString &p, QString *e) { return writeLibrary(p, true, e); });
    step(sys + QStringLiteral("工程信息.xml"), writeVariables);
    step(sys + QStringLiteral("AppConfig.xml"), writeAppConfig);
    step(sys + QStringLiteral("SystemData.db"), writeSealDatabase);
    step(kProjectFolder + QLatin1Char('\\') + sampleProjectName(), writeSampleProject);
    step(QStringLiteral("ConstChar.ini"), writeConstChar);
    step(QStringLiteral("Update\\Config\\Update.ini"), writeUpdaterSettings);
    step(QStringLiteral("FreshetDefault.htm"), writeUpdaterHint);
    step(QStringLiteral("字体注册\\eudc.tte"), writeEudcFont);
    step(QStringLiteral("字体注册\\eudc.euf"), writeEudcCompanion);
    step(QStringLiteral("字体注册\\FontVer.ini"), writeFontVersion);
    step(QStringLiteral("AutoIdent.ini"), writeAutoIdent);
    return result;
}

} // namespace Demo
