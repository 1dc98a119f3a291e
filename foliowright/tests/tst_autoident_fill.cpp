// From a form without variables to a filled table: demo forms lose their defined names (as a
// form imported from Excel has none), the designer identifies the variable cells with the
// shipped "AutoIdent.ini", and the returned sheet text is filled by the main program's variable
// filling.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "DemoForms.h"
#include "DemoWriter.h"
#include "GbkText.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "ProjectVariables.h"
#include "AutoIdentVarFrm.h"
#include "TCell.h"
#include "VarCells.h"
#include "VariableFill.h"

#include <QAction>
#include <QDir>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A cell position without its sheet; every name checked here is on sheet 0.
struct Place {
    int col = 0, row = 0;
    bool operator==(const Place &) const = default;
};

// Lets gtest print a Place in failure messages.
std::ostream &operator<<(std::ostream &os, const Place &p)
{
    return os << "(" << p.col << ", " << p.row << ")";
}

// Maps each defined name that GetNameCell can place to its column and row, dropping the sheet;
// names it cannot place are left out.
QMap<QString, Place> namedCells(const TCell &cell)
{
    QMap<QString, Place> out;
    for (int i = 0; i < cell.GetNameCount(); ++i) {
        QString name;
        int kind = 0, col = 0, row = 0, sheet = 0;
        if (cell.GetNameInfo(i, name, kind) && cell.GetNameCell(name, col, row, sheet))
            out.insert(name, {col, row});
    }
    return out;
}

// Builds the named demo form with an empty FormFill and returns its sheet text; an unknown name
// gives an empty array.
QByteArray templateOf(const QString &formName)
{
    for (const Demo::CategoryDef &category : Demo::buildingCatalogue())
        for (const Demo::FormDef &form : category.forms)
            if (form.name == formName) {
                Demo::FormBuilder builder(form.name, Demo::FormFill{});
                form.layout(builder);
                return builder.sheetText();
            }
    return {};
}

// Set by the review handler; -1 means the review dialog never came up.
int g_proposals = -1;

TEST(AutoIdentToFill, IdentifiedCellsAreWhereTheFormHadThemAndTheMainProgramFillsThem)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The variables file is written into 系统数据 under the home folder.
    QDir(home.path()).mkdir(QStringLiteral("系统数据"));
    ASSERT_TRUE(Demo::writeAutoIdent(home.filePath(QStringLiteral("AutoIdent.ini")), nullptr));
    ASSERT_TRUE(Demo::writeVariables(home.filePath(QStringLiteral("系统数据/工程信息.xml")), nullptr));
    qputenv("QUARROW_HOME", home.path().toUtf8());
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("frmAutoIdentVar"), [](QWidget *w) {
        auto *review = static_cast<TfrmAutoIdentVar *>(w);
        g_proposals = review->grdData->DataRowCount();
        review->btnOK->click();
        return review->result();
    });
    // The designer handler starts automatic identification itself, which opens the review handled
    // above, then saves, clears the modified flag and closes.
    Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), [](QWidget *w) {
        auto *frm = static_cast<TCellDesignerFrm *>(w);
        frm->command(QStringLiteral("actAutoIdentVar"))->trigger();
        frm->FileSave();
        frm->Cell1()->SetModified(0);
        frm->FileBack();
        return frm->result();
    });

    const QMap<QString, QString> values = {
        {QStringLiteral("工程名称"), QStringLiteral("滨江花园一期3#住宅楼")},
        {QStringLiteral("施工单位"), QStringLiteral("滨江建设集团有限公司")},
        {QStringLiteral("监理单位"), QStringLiteral("华信工程监理有限公司")},
        {QStringLiteral("项目经理"), QStringLiteral("王建国")},
    };
    QString infos;
    // One project Info element per value, wrapped in a GB2312 document and encoded as the fill
    // expects it.
    for (auto it = values.begin(); it != values.end(); ++it)
        infos += QStringLiteral("<Info Name=\"%1\" Content=\"%2\" VarType=\"PROJECT\"/>").arg(it.key(), it.value());
    const QString projectInfo = Variables::encodeProjectInfo(
        Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>%1</ProjectInfos>").arg(infos)));

    struct Case {
        QString form;
        QStringList names;      // what the shipped list finds on it
    };
    const Case cases[] = {
        {QStringLiteral("检验批质量验收记录"), {QStringLiteral("工程名称"), QStringLiteral("施工单位"), QStringLiteral("项目经理")}},
        {QStringLiteral("技术交底记录"), {QStringLiteral("工程名称"), QStringLiteral("施工单位"), QStringLiteral("监理单位")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        TCell original;
        ASSERT_TRUE(LoadSheetText(&original, templateOf(c.form), 0));
        const QMap<QString, Place> placed = namedCells(original);
        // As imported: no names, nothing marked.
        VarCells::ClearAllNames(&original);
        QByteArray data = GetSheetText(&original, 0);

        g_proposals = -1;
        ASSERT_TRUE(DesignFolio(nullptr, c.form, data, 0, 1));
        // The review saw exactly as many proposals as the shipped list is expected to find on this
        // form.
        EXPECT_EQ(g_proposals, c.names.size());

        TCell back;
        ASSERT_TRUE(LoadSheetText(&back, data, 0));
        const QMap<QString, Place> found = namedCells(back);
        QStringList want = c.names;
        want.sort();
        // QMap keys come out sorted, so the expected names are sorted before comparing.
        ASSERT_EQ(found.keys(), want);
        for (const QString &name : c.names) {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(found.contains(name));
            EXPECT_EQ(found.value(name), placed.value(name)) << "where the demo form binds it";
            const Place p = found.value(name);
            EXPECT_EQ(back.GetCellNote(p.col, p.row, 0), VarCells::Note);
            EXPECT_EQ(back.GetCellTip(p.col, p.row, 0), VarCells::TipPrefix + name);
        }

        // Filling writes each project variable's content into the cell bound to its name.
        FillVariables(&back, projectInfo, 1);
        for (const QString &name : c.names) {
            const Place p = found.value(name);
            EXPECT_EQ(back.GetCellText(p.col, p.row, 0), values.value(name)) << name.toStdString();
        }
    }
    // No message box appeared in either case.
    EXPECT_TRUE(Messages::records().isEmpty());
    Messages::endScript();
    qunsetenv("QUARROW_HOME");
}

} // namespace
