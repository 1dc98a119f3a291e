#pragma once
// A program folder with a template library and a project of a given size, for the benchmarks of
// the project model and the editor: four categories of templates (each with one attachment
// entry) and tables spread evenly over the templates, with sheet texts of a few KB each.
#include "BenchData.h"

#include "CellUtils.h"
#include "GbkText.h"
#include "ProgramEventLoop.h"
#include "SqliteDb.h"
#include "TCell.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <iterator>

struct BenchProject {
    QString path;          // the project file
    qint64 fileSize = 0;
};

inline bool writeBenchLibrary(const QString &path, int templates)
{
    QFile::remove(path);
    SqliteDb db;
    if (!db.open(path, SqliteDb::OpenMode::ReadWriteCreate))
        return false;
    if (!db.exec(QStringLiteral(
            "CREATE TABLE DVer (Version VARCHAR(10)); INSERT INTO DVer (Version) VALUES ('1.1');"
            "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER PRIMARY KEY, PrepOrdNum VARCHAR(50), "
            "BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, P_ItemID INTEGER, FileObj BLOB, "
            "FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50), XType INTEGER);")))
        return false;
    if (!db.begin())
        return false;
    QRandomGenerator random(40);
    auto insert = [&](int index, int id, const QString &name, int type, int parent) {
        return db.exec(QStringLiteral("INSERT INTO Patternkit (iPartIndex, ItemID, Name, TypeID, P_ItemID, FileObj, "
                                      "SpellingCode, XType) VALUES (?,?,?,?,?,?,?,0)"),
                       {index, id, name, type, parent, type == 4 ? QVariant(makeSheetText(random).toLatin1()) : QVariant(),
                        QStringLiteral("MB%1").arg(id)});
    };
    for (int c = 0; c < 4; ++c)
        if (!insert(c, 1 + c, QStringLiteral("分类%1").arg(c), 2, -1))
            return false;
    for (int t = 0; t < templates; ++t) {
        if (!insert(t, 100 + t, QStringLiteral("模板%1").arg(t), 4, 1 + t % 4)
            || !insert(0, 100000 + t, QStringLiteral("附表%1").arg(t), 3, 100 + t))
            return false;
    }
    return db.commit();
}

// Sheet texts of real workbooks (a form of a few hundred filled cells each), for benchmarks that
// show the tables; needs a QApplication.
inline QList<QByteArray> realSheetTexts(int count)
{
    static const char *const words[] = {"检验批", "隐蔽工程", "钢筋", "混凝土", "模板", "砌体", "验收",
                                        "合格", "施工单位", "监理单位", "C30", "HRB400", "mm", "部位"};
    QRandomGenerator random(77);
    QList<QByteArray> texts;
    for (int n = 0; n < count; ++n) {
        TCell cell;
        for (int row = 1; row <= 90; ++row)
            for (int col = 1; col <= 12; ++col) {
                // Measured values and remarks: numbers and mixed texts that compress like real
                // filled forms do (a few KB of sheet text per table).
                QString text = QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
                text += QString::number(random.generateDouble() * 100000, 'f', 3);
                if (col % 2 == 0)
                    text += QString::fromUtf8(words[random.bounded(int(std::size(words)))]) + QString::number(random.generate());
                cell.SetCellText(col, row, 0, text);
            }
        texts.append(CellToText(&cell));
    }
    return texts;
}

// Writes <home>/工程文件/<name> with `tables` tables over `templates` templates of library
// `library` (relative to 系统数据), each with a sheet text of a few KB: one of `sheets` when
// given, else a generated one that is no real workbook.
inline BenchProject writeBenchProject(const QString &home, const QString &name, const QString &library, int tables,
                                      int templates, const QList<QByteArray> &sheets = {})
{
    QRandomGenerator random(2000);
    QByteArray xml = Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                                "<CustomFiles Patternkit=\"%1\" IdentityBase=\"%2\" ProjectInfo=\"\" "
                                                "GUID=\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\">\r\n")
                                     .arg(library)
                                     .arg(tables));
    for (int id = 1; id <= tables; ++id) {
        xml += Gbk::encode(QStringLiteral("  <File ID=\"%1\" Name=\"施工记录%1\" ParentID=\"%2\" FileObj=\"").arg(id).arg(100 + id % templates));
        xml += sheets.isEmpty() ? makeSheetText(random).toLatin1() : sheets[id % sheets.size()];
        xml += QStringLiteral("\" CreateDate=\"2024-%1-%2\"/>\r\n")
                   .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                   .arg(1 + id % 28, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    xml += "</CustomFiles>\r\n";
    BenchProject project;
    QDir(home).mkpath(QStringLiteral("工程文件"));
    project.path = QDir(home).filePath(QStringLiteral("工程文件/") + name);
    QFile f(project.path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
        return {};
    project.fileSize = xml.size();
    return project;
}

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

// Counts the paint events that reach a set of widgets, so that a benchmark can run the window's
// event loop until what the user looks at has really been painted.
class PaintWatch : public QObject
{
public:
    void watch(QWidget *widget)
    {
        if (!m_everywhere)
            widget->installEventFilter(this);
        m_watched.append(widget);
    }
    // Records the paints of every widget from now on, so widgets made and painted before they
    // can be named (a window painted while it opens) count when they are watched later.
    void recordEverywhere()
    {
        m_everywhere = true;
        qApp->installEventFilter(this);
    }
    void reset() { m_painted.clear(); }
    bool allPainted() const
    {
        for (const QPointer<QWidget> &w : m_watched)
            if (w && !m_painted.contains(w.data()))
                return false;
        return true;
    }
    // Runs the event loop until every watched widget has painted and nothing is left to do
    // (or five seconds passed); false on the time-out.
    bool waitUntilPainted()
    {
        QElapsedTimer timer;
        timer.start();
        while (!allPainted() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::AllEvents);
        return allPainted();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !isEmptyItemView(watched))
            m_painted.insert(watched);
        return false;
    }

private:
    // An item view painted before it holds anything has not shown its content yet.
    static bool isEmptyItemView(QObject *widget)
    {
        auto *view = qobject_cast<QAbstractItemView *>(widget->parent());
        return view && view->viewport() == widget && view->model() && view->model()->rowCount() == 0;
    }

    QList<QPointer<QWidget>> m_watched;
    QSet<QObject *> m_painted;
    bool m_everywhere = false;
};

// Before the QApplication of a benchmark that shows windows: the offscreen platform unless one is
// asked for, message boxes that answer at once instead of waiting, and the program's event loop.
inline void prepareWindowBench()
{
    ProgramEventLoop::prepare();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUARROW_TEST", "1");
}

// Makes `home` the program folder of the run, with its 系统数据 and 工程文件 folders.
inline bool useBenchHome(const QTemporaryDir &home)
{
    if (!home.isValid())
        return false;
    qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
    return QDir(home.path()).mkpath(QStringLiteral("系统数据")) && QDir(home.path()).mkpath(QStringLiteral("工程文件"));
}
