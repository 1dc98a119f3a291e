// "查找文件" in the project editor: the dialog searches the tree of the view on screen, and a hit
// selects the node as a click would (the table shows in the sheet).
#include "support/EditorFixture.h"

#include "LocateNode.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

QStringList g_keys;
QStringList g_found;
bool g_whole = false;
bool g_up = false;

class EditorFindNode : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        writeLibrary(QStringLiteral("lib.dbx"), standardLibrary());
        m_path = writeProject(QStringLiteral("工程甲.vdpk"), QStringLiteral("lib.dbx"), standardTables());
    }
    void TearDown() override
    {
        Messages::setDialogHandler(QStringLiteral("LocateNodeFrm"), nullptr);
        EditorTest::TearDown();
    }

    // Runs the dialog: each key is searched once, the current node's text recorded after it.
    QStringList find(TfrmEditor *editor, const QStringList &keys, bool whole = false, bool up = false)
    {
        g_keys = keys;
        g_whole = whole;
        g_up = up;
        g_found.clear();
        s_editor = editor;
        Messages::setDialogHandler(QStringLiteral("LocateNodeFrm"), [](QWidget *w) {
            auto *dlg = static_cast<TLocateNodeFrm *>(w);
            dlg->cbWholeWord->setChecked(g_whole);
            (g_up ? dlg->rbUp : dlg->rbDown)->setChecked(true);
            for (const QString &key : g_keys) {
                dlg->edtKey->setText(key);
                dlg->btnFindNext->click();
                QTreeWidgetItem *current = s_editor->CurrentNode();
                g_found << (current ? current->text(0) : QString());
            }
            return int(QDialog::Rejected);
        });
        editor->LocateNode();
        return g_found;
    }

    QString m_path;
    static inline TfrmEditor *s_editor = nullptr;
};

TEST_F(EditorFindNode, TemplateViewHitsSelectTheNodeAndShowItsTable)
{
    TfrmEditor *editor = open(m_path);
    EXPECT_EQ(find(editor, {"开工", "开工", "开工"}), QStringList({"开工报告", "开工一", "开工二"}));
    EXPECT_EQ(editor->SelectedTableId(), 2);
    EXPECT_EQ(editor->SheetPane()->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("开工二"));
    EXPECT_TRUE(Messages::records().isEmpty());

    // A fresh dialog starts at the current node; whole-text search passes 附表一's template name.
    EXPECT_EQ(find(editor, {"附B表", "附B表"}, true), QStringList({"附B表", "附B表"}));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("“附B表” 没有被找到！"));
}

TEST_F(EditorFindNode, SequenceViewSearchesOnlyTheRowsItShows)
{
    TfrmEditor *editor = open(m_path);
    editor->SetViewMode(TEditorBase::SequenceView);
    editor->RefreshView();
    // The template 开工报告 is a hidden row here: only the attachment row's caption holds the key.
    EXPECT_EQ(find(editor, {"开工报告", "开工报告"}), QStringList({"开工报告 - 附件B", "开工报告 - 附件B"}));
    EXPECT_EQ(Messages::records().size(), 1);
    // No wrap-around: 开工三 stands above; upwards it is found.
    EXPECT_EQ(find(editor, {"开工三", "开工三"}, true), QStringList({"开工报告 - 附件B", "开工报告 - 附件B"}));
    EXPECT_EQ(find(editor, {"开工三"}, true, true), QStringList({"开工三"}));
    EXPECT_EQ(editor->SelectedTableId(), 5);
}

} // namespace
