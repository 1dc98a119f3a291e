// The start page driven as a user would: categories, filter and search boxes with their
// remembered texts, the commands on the focused row, the recent links.
#include "EditorBase.h"
#include "MainFrm.h"
#include "ProjectFileRecover.h"
#include "ProjectNavigationFrm.h"
#include "support/ShellTestHome.h"

#include "DelphiText.h"
#include "FileDialogs.h"
#include "GbkText.h"
#include "IniFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>

namespace {

// Path that chooseFile selects in whatever file dialog is open; each test sets it before
// triggering the action that opens the dialog. Dialog handlers are plain functions, so they read
// and write their data through these globals.
QString g_chosenFile;
QString g_suggestedName;
QString g_enteredName;
QStringList g_inputButtons;

// Stands in for the user of a file dialog: selects g_chosenFile and reports Accepted without the
// dialog ever waiting for input. The widget it is handed must be a QFileDialog, so it is
// registered only under file dialog names ("dlgOpen", "dlgSave", "PdfFileDialog").
int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosenFile);
    return QDialog::Accepted;
}

int enterName(QWidget *dialog)
{
    // Records the text the dialog proposed and its two button captions before anything is changed,
    // so a test can check both the suggested name and the button wording. It then types
    // g_enteredName over the proposal and accepts.
    auto *input = static_cast<QInputDialog *>(dialog);
    g_suggestedName = input->textValue();
    g_inputButtons = {input->okButtonText(), input->cancelButtonText()};
    input->setTextValue(g_enteredName);
    return QDialog::Accepted;
}

// A project file as the program writes it: GBK XML with a GUID and one table.
QByteArray projectBytes(const QString &guid, const QString &table)
{
    // %1 becomes the GUID attribute and %2 the Name of the single File entry. Tests compare files
    // against a fresh call byte for byte, and cut the result short to make a file that no longer
    // reads.
    return Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                      "<CustomFiles Patternkit=\"shell.dbx\" IdentityBase=\"1\" ProjectInfo=\"\" GUID=\"%1\">\r\n"
                                      "  <File ID=\"1\" Name=\"%2\" ParentID=\"2\" FileObj=\"QUJD\" CreateDate=\"2024-03-05\"/>\r\n"
                                      "</CustomFiles>\r\n")
                           .arg(guid, table));
}

// One GUID shared by most backups and projects below; the category test builds a second one that
// differs only in its last digit.
const QString kGuid = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D1}");

// Row texts of the project list, top to bottom, so an expectation checks both which rows are shown
// and their order.
QStringList rowNames(const TfrmProjectNavigation &page)
{
    QStringList names;
    for (int i = 0; i < page.lstProjects->count(); ++i)
        names.append(page.lstProjects->item(i)->text());
    return names;
}

} // namespace

// Holds the helpers used below (put, at, projects, contents, texts) that come from ShellTest.
class StartPageTest : public ShellTest
{
protected:
    // Shows the page before returning because most checks (visibility, filtering, painting) hold
    // only for a shown page. One test builds the page by hand to look at it before show().
    std::unique_ptr<TfrmProjectNavigation> open()
    {
        auto page = std::make_unique<TfrmProjectNavigation>();
        page->show();
        return page;
    }
};

TEST_F(StartPageTest, WithoutCategoryFoldersTheListShowsAllProjects)
{
    put(QStringLiteral("工程文件/alpha.vdpk"));
    put(QStringLiteral("工程文件/beta.vdpk"));
    put(QStringLiteral("工程文件/备份/gamma.vdpk"));
    auto page = open();
    // With no category folder there is nothing to choose, so the category panel is hidden even
    // though the page is shown.
    EXPECT_FALSE(page->pnlTypes->isVisible());
    // The list of all projects reaches into folders that are no category.
    EXPECT_EQ(rowNames(*page), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    // The count covers all three files, gamma included.
    EXPECT_EQ(page->statHelp0->text(), QStringLiteral("工程数: 3"));
    // The first row is made current on opening, so the row commands have a target without a click.
    EXPECT_EQ(page->lstProjects->currentRow(), 0);
}

TEST_F(StartPageTest, CategoriesSelectTheirProjects)
{
    put(QStringLiteral("工程文件/root.vdpk"));
    put(QStringLiteral("工程文件/分类一/one.vdpk"));
    // An icon folder with one real picture for the category. The settings name that picture for
    // 分类一 and a file that does not exist for .vdpk projects.
    QDir().mkpath(at(QStringLiteral("工程图标")));
    QPixmap picture(32, 32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(at(QStringLiteral("工程图标/分类.png"))));
    put(QStringLiteral("工程导航设置.cfg"), Gbk::encode(QStringLiteral("[工程分类图标]\r\n分类一=分类.png\r\n"
                                                                  "[工程图标]\r\nvdpk=没有.png\r\n")));
    auto page = open();
    // The category icon loads as index 0. The project icon reports -1 because its file is missing,
    // and the page must still open.
    EXPECT_EQ(NavigationCfg()->GetCategoryIconIndex(QStringLiteral("分类一")), 0);
    EXPECT_EQ(NavigationCfg()->GetProjectIconIndex(QStringLiteral(".vdpk")), -1);
    ASSERT_TRUE(page->pnlTypes->isVisible());
    // Two entries: the all-projects entry at row 0, then the one category folder.
    ASSERT_EQ(page->lvTypes->count(), 2);
    EXPECT_EQ(page->lvTypes->item(0)->text(), QStringLiteral("所有工程"));
    EXPECT_EQ(page->GetCurrentCategory(), QString());
    // Under all projects, the file at the top level and the one in the category are both listed.
    EXPECT_EQ(rowNames(*page), (QStringList{QStringLiteral("root"), QStringLiteral("one")}));

    // Choosing the category changes the current category, narrows the list and puts that folder's
    // native path in the second status field.
    page->lvTypes->setCurrentRow(1);
    EXPECT_EQ(page->GetCurrentCategory(), QStringLiteral("分类一"));
    EXPECT_EQ(rowNames(*page), QStringList{QStringLiteral("one")});
    EXPECT_EQ(page->statHelp1->text(), QDir::toNativeSeparators(projects() + QStringLiteral("/分类一")));

    // Each row is painted from its catalogue entry.
    page->lstProjects->grab();
    // grab() forces the list to paint. The row's info object counts its own draws, so a count
    // above zero shows the row was painted from its catalogue entry and not from the item text
    // alone.
    auto *info = dynamic_cast<TProjectFileInfo *>(page->rowItem(0)->GetInfo().get());
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->drawnCount(), 0);
}

TEST_F(StartPageTest, StatusShowsFolderNamesAsTheyAre)
{
    // A category folder whose name looks like markup shows in the status line as it is.
    put(QStringLiteral("工程文件/<i>/one.vdpk"));
    auto page = open();
    page->lvTypes->setCurrentRow(1);
    ASSERT_EQ(rowNames(*page), QStringList{QStringLiteral("one")});
    // The status text must end with the literal "<i>", not lose it to formatting.
    const QString text = page->statHelp1->text();
    ASSERT_TRUE(text.endsWith(QStringLiteral("<i>")));
    // Builds a label holding the same text as plain text and in the same font. If the status label
    // read "<i>" as an italic tag, its text would lose those three characters and its size hint
    // would come out narrower than this one.
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(page->statHelp1->font());
    EXPECT_GE(page->statHelp1->sizeHint().width(), plain.sizeHint().width());
}

TEST_F(StartPageTest, ALongNameStaysOnItsOwnLineAboveTheDate)
{
    // A name wider than the row is cut short on its line: wrapped, its next line would be
    // painted over the date and size below it.
    const QString name = QString(QStringLiteral("滨江路道路工程二标段")).repeated(6);
    put(QStringLiteral("工程文件/%1.vdpk").arg(name));
    auto page = open();
    ASSERT_EQ(page->rowCount(), 1);
    // The full name stays reachable as the tooltip even though the painted text is cut short.
    EXPECT_EQ(page->lstProjects->item(0)->toolTip(), name);
    const QRect row = page->lstProjects->visualItemRect(page->lstProjects->item(0));
    const QImage image = page->lstProjects->viewport()->grab().toImage();
    // The date line's band beside the date and size, down to the row's dotted bottom lines.
    int inked = 0;
    // Counts pixels darker than gray 200 inside that band. Ink there can only come from a second
    // line of the name, so the expected count is zero.
    for (int y = row.top() + 8 + 16 + 6; y < row.bottom() - 2; ++y)
        for (int x = row.left() + 32 + 10 + 200; x < row.right() - 3; ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++inked;
    EXPECT_EQ(inked, 0);
}

TEST_F(StartPageTest, FilterKeepsEveryIntermediateTextAndFiltersByUpperCase)
{
    for (const char *name : {"ab工程", "Abc", "xyz"})
        put(QStringLiteral("工程文件/%1.vdpk").arg(QString::fromUtf8(name)));
    auto page = open();
    // Typing "a" then "b" fires a filter for each text. Each one is remembered upper-cased and
    // newest first, which gives AB before A.
    QTest::keyClicks(page->cbbFilterText->lineEdit(), QStringLiteral("ab"));
    // The box keeps what was typed; only the applied filter and the remembered texts are
    // upper-cased.
    EXPECT_EQ(page->cbbFilterText->currentText(), QStringLiteral("ab"));
    EXPECT_EQ(page->mruItems(page->cbbFilterText), (QStringList{QStringLiteral("AB"), QStringLiteral("A")}));
    EXPECT_EQ(page->filterText(), QStringLiteral("AB"));
    // Matching ignores case: "Abc" and "ab工程" both pass the filter and "xyz" does not.
    EXPECT_EQ(rowNames(*page), (QStringList{QStringLiteral("Abc"), QStringLiteral("ab工程")}));
    EXPECT_EQ(page->statHelp0->text(), QStringLiteral("工程数: 2"));

    page->cbbFilterText->lineEdit()->clear();
    // Clearing the box is remembered as an empty entry at the front, and the empty filter lists
    // all three projects again.
    EXPECT_EQ(page->mruItems(page->cbbFilterText), (QStringList{QString(), QStringLiteral("AB"), QStringLiteral("A")}));
    EXPECT_EQ(page->lstProjects->count(), 3);

    // The remembered texts reach the settings file when the run ends.
    page.reset();
    ReleaseNavigationSettings();
    IniFile cfg(at(QStringLiteral("工程导航设置.cfg")));
    EXPECT_EQ(Delphi::commaTextSplit(cfg.readString(QStringLiteral("导航界面"), QStringLiteral("过滤条目"))),
              (QStringList{QString(), QStringLiteral("AB"), QStringLiteral("A")}));
}

TEST_F(StartPageTest, RememberedFilterTextsOnlyFillTheDropDown)
{
    // A filter history must not become the active filter: the box shows nothing, so every
    // project is listed, and nothing is filtered (or written) before the page shows.
    for (const char *name : {"ab工程", "other", "xyz"})
        put(QStringLiteral("工程文件/%1.vdpk").arg(QString::fromUtf8(name)));
    // Settings hold two remembered filter texts and one search text before the page is built.
    put(QStringLiteral("工程导航设置.cfg"), Gbk::encode(QStringLiteral("[导航界面]\r\n过滤条目=AB,X\r\n搜索条目=beta\r\n")));
    // Built without open() so the state before showing can be checked: no sort file written yet
    // and no filter applied.
    auto page = std::make_unique<TfrmProjectNavigation>();
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("工程文件/默认排序.ord"))));
    EXPECT_EQ(page->filterText(), QString());
    page->show();
    EXPECT_EQ(page->cbbFilterText->currentText(), QString());
    EXPECT_EQ(page->cbbSearchText->currentText(), QString());
    // The stored texts fill the drop-down in their stored order while the edit text stays empty.
    EXPECT_EQ(page->mruItems(page->cbbFilterText), (QStringList{QStringLiteral("AB"), QStringLiteral("X")}));
    EXPECT_EQ(page->mruItems(page->cbbSearchText), QStringList{QStringLiteral("beta")});
    // No filter applies, so every project is listed.
    EXPECT_EQ(rowNames(*page), (QStringList{QStringLiteral("ab工程"), QStringLiteral("other"), QStringLiteral("xyz")}));
    EXPECT_EQ(page->statHelp0->text(), QStringLiteral("工程数: 3"));
}

TEST_F(StartPageTest, SearchWrapsToTheTopAndLeavesSelectionWhenNothingMatches)
{
    for (const char *name : {"alpha", "beta", "gamma"})
        put(QStringLiteral("工程文件/%1.vdpk").arg(QString::fromUtf8(name)));
    auto page = open();
    // Starts on the last row, so the next search has to wrap around.
    page->lstProjects->setCurrentRow(2);

    // Searching starts after the current row and wraps to the top: from gamma, "alp" finds alpha
    // at row 0, and exactly one row is selected.
    page->cbbSearchText->setEditText(QStringLiteral("alp"));
    page->actSearch->trigger();
    EXPECT_EQ(page->lstProjects->currentRow(), 0);
    EXPECT_EQ(page->lstProjects->selectedItems().size(), 1);

    // "zzz" matches nothing, and the current row stays where the last search left it.
    page->cbbSearchText->setEditText(QStringLiteral("zzz"));
    page->actSearch->trigger();
    EXPECT_EQ(page->lstProjects->currentRow(), 0);

    // Case matters; Enter in the box searches. The keys go where a user's keys go: to the box
    // that has the focus (it hands them to its line edit itself), with either Enter key.
    page->activateWindow();
    page->cbbSearchText->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == page->cbbSearchText || focus == page->cbbSearchText->lineEdit());
    page->cbbSearchText->setEditText(QString());
    // "Bet" does not match "beta" because case matters, so row 0 stays current.
    QTest::keyClicks(focus, QStringLiteral("Bet"));
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(page->lstProjects->currentRow(), 0);
    page->cbbSearchText->setEditText(QStringLiteral("et"));
    // The keypad Enter also searches: "et" finds beta at row 1.
    QTest::keyClick(page->cbbSearchText, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(page->lstProjects->currentRow(), 1);
    // The search history is newest first: et, Bet, zzz, alp.
    EXPECT_EQ(page->mruItems(page->cbbSearchText),
              (QStringList{QStringLiteral("et"), QStringLiteral("Bet"), QStringLiteral("zzz"), QStringLiteral("alp")}));
    // A remembered text is searched once, not once more as a choice from the list.
    page->cbbSearchText->setEditText(QStringLiteral("a"));
    // From row 1 the next row containing "a" is gamma at 2. "alp" from 2 wraps to alpha at 0. "a"
    // from 0 finds beta at 1, so each Enter searches exactly once.
    QTest::keyClick(page->cbbSearchText, Qt::Key_Return);
    EXPECT_EQ(page->lstProjects->currentRow(), 2);
    page->cbbSearchText->setEditText(QStringLiteral("alp"));
    QTest::keyClick(page->cbbSearchText, Qt::Key_Return);
    EXPECT_EQ(page->lstProjects->currentRow(), 0);
    page->cbbSearchText->setEditText(QStringLiteral("a"));
    QTest::keyClick(page->cbbSearchText, Qt::Key_Return);
    EXPECT_EQ(page->lstProjects->currentRow(), 1);
    // Enter in the search box does not accept or close the page.
    EXPECT_TRUE(page->isVisible());
    // Repeated texts are not merged: "a" and "alp" each appear twice, in the order they were
    // searched.
    EXPECT_EQ(page->mruItems(page->cbbSearchText), (QStringList{"a", "alp", "a", "et", "Bet", "zzz", "alp"}));

    // An empty box searches nothing and remembers nothing.
    page->cbbSearchText->setEditText(QString());
    // The seven entries from before stay seven, so an empty search adds nothing to the history.
    page->actSearch->trigger();
    EXPECT_EQ(page->mruItems(page->cbbSearchText).size(), 7);
}

TEST_F(StartPageTest, DeletingTheLastRowFocusesTheFirst)
{
    for (const char *name : {"alpha", "beta", "gamma"})
        put(QStringLiteral("工程文件/%1.vdpk").arg(QString::fromUtf8(name)));
    auto page = open();
    page->lstProjects->setCurrentRow(2);

    // The scripted No answers the confirmation, and the file stays on disk.
    Messages::beginScript({Messages::No});
    page->actDelete->trigger();
    EXPECT_TRUE(QFileInfo::exists(projects() + QStringLiteral("/gamma.vdpk")));

    // A fresh script answering Yes. Exactly one message is recorded, the question, which carries
    // the project name on its second line.
    Messages::beginScript({Messages::Yes});
    page->actDelete->trigger();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records().first().text, QStringLiteral("是否删除工程?\ngamma"));
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));
    EXPECT_FALSE(QFileInfo::exists(projects() + QStringLiteral("/gamma.vdpk")));
    EXPECT_EQ(rowNames(*page), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
    // After the last row goes, the first row becomes current, not the new last row.
    EXPECT_EQ(page->lstProjects->currentRow(), 0);
    EXPECT_EQ(page->statHelp0->text(), QStringLiteral("工程数: 2"));
}

TEST_F(StartPageTest, CloneOffersTheNextCopyNameAndRefreshes)
{
    put(QStringLiteral("工程文件/工程.vdpk"), "original");
    auto page = open();
    // The clone name prompt is answered by enterName, which records what was offered and types
    // 新工程.
    Messages::setDialogHandler(QStringLiteral("dlgCloneName"), enterName);
    g_enteredName = QStringLiteral("新工程");
    page->actClone->trigger();
    // The first copy of 工程 is offered as 工程(复件1).
    EXPECT_EQ(g_suggestedName, QStringLiteral("工程(复件1)"));
    EXPECT_EQ(g_inputButtons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
    // The new file holds the original bytes, and the list is refreshed to show both projects.
    EXPECT_EQ(contents(projects() + QStringLiteral("/新工程.vdpk")), QByteArray("original"));
    EXPECT_EQ(page->lstProjects->count(), 2);
}

TEST_F(StartPageTest, ImportedBackupIsCopiedButNotListed)
{
    put(QStringLiteral("工程文件/alpha.vdpk"));
    QTemporaryDir outside;
    // The backup lies outside the projects folder and holds readable project bytes.
    g_chosenFile = outside.path() + QStringLiteral("/x.bak");
    QFile backup(g_chosenFile);
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.write(projectBytes(kGuid, QStringLiteral("表")));
    backup.close();
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("dlgOpen"), chooseFile);
    page->actImport->trigger();
    // The import copies the file into the projects folder under its own name and unchanged.
    EXPECT_EQ(contents(projects() + QStringLiteral("/x.bak")), projectBytes(kGuid, QStringLiteral("表")));
    // Only project files are listed, so the copied .bak stays off the list.
    EXPECT_EQ(rowNames(*page), QStringList{QStringLiteral("alpha")});
}

QString g_openedIn;
// Records the folder the dialog opened in and rejects it, so nothing is imported.
int recordFolder(QWidget *widget)
{
    g_openedIn = static_cast<QFileDialog *>(widget)->directory().absolutePath();
    return QDialog::Rejected;
}

// A PDF written somewhere first: the import still starts among the projects.
TEST_F(StartPageTest, ImportStartsInTheProjectsFolderNotWhereTheLastPdfWent)
{
    put(QStringLiteral("工程文件/alpha.vdpk"));
    QTemporaryDir outside;
    g_chosenFile = outside.path() + QStringLiteral("/打印.pdf");
    // An earlier save dialog is run through FileDialogs::exec under the "pdf" key and accepted
    // with a file in a temporary folder.
    QFileDialog pdf(nullptr, QStringLiteral("保存 PDF 文件"));
    pdf.setObjectName(QStringLiteral("PdfFileDialog"));
    pdf.setAcceptMode(QFileDialog::AcceptSave);
    Messages::setDialogHandler(QStringLiteral("PdfFileDialog"), chooseFile);
    ASSERT_EQ(FileDialogs::exec(pdf, QStringLiteral("pdf")), QDialog::Accepted);

    auto page = open();
    Messages::setDialogHandler(QStringLiteral("dlgOpen"), recordFolder);
    page->actImport->trigger();
    // The import dialog must open on the projects folder, whatever folder the PDF dialog was last
    // in.
    EXPECT_EQ(g_openedIn, QDir(projects()).absolutePath());
}

TEST_F(StartPageTest, ExportCopiesTheFocusedProject)
{
    put(QStringLiteral("工程文件/alpha.vdpk"), "alpha data");
    QTemporaryDir outside;
    // The chosen name has no extension, and the export adds .vdpk.
    g_chosenFile = outside.path() + QStringLiteral("/导出");
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("dlgSave"), chooseFile);
    page->actExport->trigger();
    EXPECT_EQ(contents(outside.path() + QStringLiteral("/导出.vdpk")), QByteArray("alpha data"));
}

TEST_F(StartPageTest, AnOpenProjectIsNeitherDeletedNorReplaced)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"), "open");
    // A main window must exist for GetAppManage to open the project. Opening it puts alpha in the
    // open state that both commands below must refuse.
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(alpha));
    auto page = open();
    const QString refusal = QStringLiteral("工程已打开，请先关闭该工程：%1").arg(alpha);

    // Yes is scripted, yet the only text recorded is the refusal, which names the full path; the
    // file keeps its bytes.
    Messages::beginScript({Messages::Yes});
    page->actDelete->trigger();
    EXPECT_EQ(texts(), QStringList{refusal});
    EXPECT_EQ(contents(alpha), QByteArray("open"));

    QTemporaryDir outside;
    // An incoming file of the same name would replace alpha on import, and the same refusal stops
    // it.
    g_chosenFile = outside.path() + QStringLiteral("/alpha.vdpk");
    QFile incoming(g_chosenFile);
    ASSERT_TRUE(incoming.open(QIODevice::WriteOnly));
    incoming.write("incoming");
    incoming.close();
    Messages::setDialogHandler(QStringLiteral("dlgOpen"), chooseFile);
    Messages::beginScript({Messages::Yes});
    page->actImport->trigger();
    EXPECT_EQ(texts(), QStringList{refusal});
    EXPECT_EQ(contents(alpha), QByteArray("open"));
}

TEST_F(StartPageTest, RecentPanelTextEscapesPaths)
{
    const QString head = QStringLiteral("<IMG src=\"idx:0\"><B>最近打开的...</B><HR>");
    // With no recent projects the header is followed by four line breaks. Otherwise each project
    // adds a line break and a link whose text is the file name without its extension.
    EXPECT_EQ(TfrmProjectNavigation::RecentPanelText({}), head + QStringLiteral("<BR><BR><BR><BR>"));
    EXPECT_EQ(TfrmProjectNavigation::RecentPanelText({QStringLiteral("/p/工程一.vdpk"), QStringLiteral("/p/二.vdpk")}),
              head + QStringLiteral("<BR><A href=\"/p/工程一.vdpk\">工程一</A><BR><A href=\"/p/二.vdpk\">二</A>"));

    // A path full of markup characters. Once the panel text is parsed as HTML, the plain text must
    // still show them as they are, so the path has to be escaped in both the link text and the
    // target.
    const QString tricky = QStringLiteral("/p/<b>\"x\" onclick=&y.vdpk");
    QTextDocument document;
    document.setHtml(TfrmProjectNavigation::RecentPanelText({tricky}));
    EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("<b>\"x\" onclick=&y")));
}

TEST_F(StartPageTest, OpeningRecordsRecentAndClosesThePage)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"));
    TfrmMain main;
    auto page = open();
    page->actOpen->trigger();
    // Opening accepts the page and hides it, adds one editor for the path and puts the path in the
    // recent list.
    EXPECT_EQ(page->result(), QDialog::Accepted);
    EXPECT_FALSE(page->isVisible());
    ASSERT_EQ(main.Editors().size(), 1);
    EXPECT_EQ(main.Editors().first()->ProjectPath(), alpha);
    EXPECT_EQ(ProjectHistory()->recent(), QStringList{alpha});

    // The link of the next page opens the same project: its window is activated, not doubled.
    auto again = open();
    EXPECT_TRUE(again->recentPanelText().contains(QStringLiteral("<A href=\"%1\">alpha</A>").arg(alpha)));
    // The click signal is emitted directly. The project is already open, so the editor count stays
    // 1 and no message is shown.
    Q_EMIT again->pnlToolsText->anchorClicked(QUrl(alpha));
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(main.Editors().size(), 1);
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(StartPageTest, EnterOrADoubleClickOnARowOpensIt)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"));
    const QString beta = put(QStringLiteral("工程文件/beta.vdpk"));
    TfrmMain main;
    // The same check runs twice: Enter on alpha at row 0, then a double click on beta at row 1.
    // Each pass opens a fresh page.
    for (const bool keyboard : {true, false}) {
        SCOPED_TRACE(keyboard ? "Enter" : "double click");
        auto page = open();
        const int row = keyboard ? 0 : 1;
        page->lstProjects->setCurrentRow(row);
        const QString path = keyboard ? alpha : beta;
        // The row shows the file name without its extension, which confirms the row matches the
        // expected path.
        ASSERT_EQ(page->lstProjects->item(row)->text(), QFileInfo(path).completeBaseName());
        if (keyboard) {
            page->lstProjects->setFocus();
            QTest::keyClick(page->lstProjects, Qt::Key_Return);
        } else {
            const QRect rect = page->lstProjects->visualItemRect(page->lstProjects->item(row));
            // As a mouse gives it: a click, then the second press that makes it double.
            QTest::mouseClick(page->lstProjects->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(page->lstProjects->viewport(), Qt::LeftButton, {}, rect.center());
        }
        EXPECT_EQ(page->result(), QDialog::Accepted);
        ASSERT_FALSE(main.Editors().isEmpty());
        EXPECT_EQ(main.Editors().last()->ProjectPath(), path);
    }
    // Each pass opened its own project, so two editors in all and no messages.
    EXPECT_EQ(main.Editors().size(), 2);
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(StartPageTest, ClickingARecentLinkOpensExactlyThatPath)
{
    // The demo project's name holds a '#': a link target must not be cut into path and fragment.
    const QString odd = put(QStringLiteral("工程文件/滨江3#楼 %41.vdpk"));
    // A project whose name is the part before '#', so a path cut at the '#' would not point at the
    // odd file.
    put(QStringLiteral("工程文件/滨江3.vdpk"));
    ProjectHistory()->AddRecent(odd);
    TfrmMain main;
    auto page = open();
    QTextBrowser *links = page->pnlToolsText;
    QTextCursor cursor = links->document()->find(QStringLiteral("滨江3#楼 %41"));
    ASSERT_FALSE(cursor.isNull());
    // Moves the cursor two characters into the found name so the click lands inside the link and
    // not on its edge.
    cursor.setPosition(cursor.selectionStart() + 2);
    const QPoint at = links->cursorRect(cursor).center();
    QTest::mouseClick(links->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(main.Editors().size(), 1);
    EXPECT_EQ(main.Editors().first()->ProjectPath(), odd);
    EXPECT_EQ(page->result(), QDialog::Accepted);
}

TEST_F(StartPageTest, RecentLinkToADeletedFileReportsIt)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"));
    ProjectHistory()->AddRecent(alpha);
    auto page = open();
    // The file is removed after the page is built, so the link is still in the panel.
    QFile::remove(alpha);
    Q_EMIT page->pnlToolsText->anchorClicked(QUrl(alpha));
    // The missing file is reported under the 提示 caption; the page stays open and is not accepted.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("文件 %1 不存在！").arg(alpha)});
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));
    EXPECT_TRUE(page->isVisible());
    EXPECT_NE(page->result(), QDialog::Accepted);
}

static QString g_restoreProject;
static QStringList g_restoreRows;
// Picks the first row whose name holds `g_restoreProject` and clicks "恢复(&R)", as a user does;
// notes the rows the dialog listed.
static int restoreBackupOf(QWidget *dialog)
{
    auto *form = static_cast<TProjectFileRecoverForm *>(dialog);
    form->show();
    // All row texts are noted before one is chosen, so a test can check the order the dialog lists
    // them in.
    g_restoreRows.clear();
    for (int i = 0; i < form->lvFiles->topLevelItemCount(); ++i)
        g_restoreRows << form->lvFiles->topLevelItem(i)->text(0);
    for (int i = 0; i < form->lvFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = form->lvFiles->topLevelItem(i);
        if (item->text(0).contains(g_restoreProject)) {
            form->lvFiles->setCurrentItem(item);
            // The first match only is restored, by clicking the button as a user would.
            QTest::mouseClick(form->btnRestore, Qt::LeftButton);
            break;
        }
    }
    // The form's own result is returned as the dialog result, whatever the click made of it.
    return form->result();
}

TEST_F(StartPageTest, RestoredBackupIsListedAndSelectedUnlessTheProjectIsOpen)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"), "open");
    put(QStringLiteral("工程文件/beta.vdpk"));
    const QString guid = kGuid;
    // Both backups carry the same GUID; their names differ only in the project part inside the
    // brackets.
    put(QStringLiteral("工程文件/备份/%1(2024-03-05;gamma).bak").arg(guid), projectBytes(guid, QStringLiteral("丙")));
    put(QStringLiteral("工程文件/备份/%1(2024-03-05;alpha).bak").arg(guid), projectBytes(guid, QStringLiteral("甲")));
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("ProjectFileRecoverForm"), restoreBackupOf);

    g_restoreProject = QStringLiteral(";gamma)");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();
    // gamma had no project file, so the restore creates gamma.vdpk with the backup's bytes.
    EXPECT_EQ(contents(projects() + QStringLiteral("/gamma.vdpk")), projectBytes(guid, QStringLiteral("丙")));
    QStringList names = rowNames(*page);
    names.sort();
    EXPECT_EQ(names, (QStringList{"alpha", "beta", "gamma"}));
    // The restored project is added to the list and made current.
    ASSERT_NE(page->lstProjects->currentItem(), nullptr);
    EXPECT_EQ(page->lstProjects->currentItem()->text(), QStringLiteral("gamma"));

    // A main window is needed to open alpha. Once alpha is open, restoring its backup is refused,
    // the file keeps its bytes and the page stays open.
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(alpha));
    g_restoreProject = QStringLiteral(";alpha)");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();
    EXPECT_EQ(texts().last(), QStringLiteral("工程已打开，请先关闭该工程：%1").arg(alpha));
    EXPECT_EQ(contents(alpha), QByteArray("open"));
    EXPECT_TRUE(page->isVisible());
}

static int g_newProjectDialogs = 0;
// Counts how often the new project dialog is run and rejects it each time, so nothing is created.
static int countNewProjectDialog(QWidget *)
{
    ++g_newProjectDialogs;
    return QDialog::Rejected;
}

TEST_F(StartPageTest, NewRunsTheNewProjectDialog)
{
    put(QStringLiteral("工程文件/alpha.vdpk"));
    auto page = open();
    g_newProjectDialogs = 0;
    Messages::setDialogHandler(QStringLiteral("NewProjectFrm"), countNewProjectDialog);
    page->actNew->trigger();
    EXPECT_EQ(g_newProjectDialogs, 1);
    // Running the dialog shows no message of its own.
    EXPECT_TRUE(texts().isEmpty());
}

// A backup that does not read (a copy cut short) is refused with the reason before anything is
// asked, and the project stays byte for byte as it was.
TEST_F(StartPageTest, ADamagedBackupIsRefusedAndTheProjectStaysAsItWas)
{
    const QByteArray good = projectBytes(kGuid, QStringLiteral("基础表"));
    const QString project = put(QStringLiteral("工程文件/测试.vdpk"), good);
    const QByteArray older = projectBytes(kGuid, QStringLiteral("旧表"));
    // Half of a valid backup, so it fails to read.
    put(QStringLiteral("工程文件/备份/%1(2024-03-05;测试).bak").arg(kGuid), older.left(older.size() / 2));
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("ProjectFileRecoverForm"), restoreBackupOf);
    g_restoreProject = QStringLiteral(";测试)");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();

    // Only one message is recorded, the refusal; the scripted Yes is never used because no
    // question is asked.
    ASSERT_EQ(Messages::records().size(), 1) << texts().join(u'\n').toStdString();
    const Messages::Record &refusal = Messages::records().first();
    EXPECT_TRUE(refusal.text.startsWith(QStringLiteral("备份文件已损坏或无法读取，不能恢复；工程文件保持原样。")))
        << refusal.text.toStdString();
    EXPECT_TRUE(refusal.text.contains(QStringLiteral("无法读取："))) << refusal.text.toStdString();   // the reason
    EXPECT_EQ(refusal.icon, Messages::Icon::Warning);
    EXPECT_EQ(contents(project), good);
    // The backup folder still holds just the one damaged file, so no copy of the project was kept.
    EXPECT_EQ(QDir(projects() + QStringLiteral("/备份")).entryList(QDir::Files).size(), 1);
}

// The file a restore replaces is kept as a backup of its own, listed by the restore dialog: a
// second restore of that one puts the project back as it was.
TEST_F(StartPageTest, AWrongRestoreIsUndoneByRestoringTheKeptProject)
{
    const QByteArray current = projectBytes(kGuid, QStringLiteral("现在的表"));
    const QByteArray older = projectBytes(kGuid, QStringLiteral("旧表"));
    const QString project = put(QStringLiteral("工程文件/测试.vdpk"), current);
    // put returns the path, which is opened here because setFileTime works only on an open file.
    QFile backup(put(QStringLiteral("工程文件/备份/%1(2024-03-05;测试).bak").arg(kGuid), older));
    ASSERT_TRUE(backup.open(QIODevice::ReadWrite));
    // Backdating the backup makes the copy kept during the restore, written today, the newest
    // backup.
    ASSERT_TRUE(backup.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(8, 0)), QFileDevice::FileModificationTime));
    backup.close();
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("ProjectFileRecoverForm"), restoreBackupOf);

    g_restoreProject = QStringLiteral("(2024-03-05;测试)");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();
    EXPECT_EQ(contents(project), older);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList kept = QDir(projects() + QStringLiteral("/备份"))
                                 .entryList({QStringLiteral("%1(%2;测试)恢复前-*.bak").arg(kGuid, today)}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(projects() + QStringLiteral("/备份/") + kept.first()), current);

    // The kept copy is the newest backup, listed first.
    g_restoreProject = QStringLiteral("恢复前");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();
    ASSERT_FALSE(g_restoreRows.isEmpty());
    EXPECT_EQ(g_restoreRows.first(), QStringLiteral("备份\\") + kept.first());
    EXPECT_EQ(contents(project), current);
    EXPECT_EQ(texts().size(), 1);   // the question only
}

// A project kept in a category folder is restored where it lives, and the question says where.
TEST_F(StartPageTest, ABackupGoesBackToTheProjectInItsCategory)
{
    const QByteArray current = projectBytes(kGuid, QStringLiteral("现在的表"));
    const QByteArray older = projectBytes(kGuid, QStringLiteral("旧表"));
    // The project lives in category 分类B, and its backup sits in the shared backup folder.
    const QString project = put(QStringLiteral("工程文件/分类B/测试.vdpk"), current);
    put(QStringLiteral("工程文件/备份/%1(2024-03-05;测试).bak").arg(kGuid), older);
    // Another project of that name with another GUID in another category stays as it is.
    const QString other = put(QStringLiteral("工程文件/分类A/测试.vdpk"),
                              projectBytes(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D2}"), QStringLiteral("乙")));
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("ProjectFileRecoverForm"), restoreBackupOf);
    g_restoreProject = QStringLiteral(";测试)");
    Messages::beginScript({Messages::Yes});
    page->actImportBack->trigger();

    ASSERT_EQ(Messages::records().size(), 1);
    // The question names the target path, in native separators, after 到：.
    EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("到：\r\n%1\r\n").arg(QDir::toNativeSeparators(project))))
        << Messages::records().first().text.toStdString();
    EXPECT_EQ(contents(project), older);
    // The restore goes to the category project; no new file appears at the top level.
    EXPECT_FALSE(QFileInfo::exists(projects() + QStringLiteral("/测试.vdpk")));
    // The same-named project in 分类A has another GUID and keeps its bytes.
    EXPECT_EQ(contents(other), projectBytes(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D2}"), QStringLiteral("乙")));
    QStringList names = rowNames(*page);
    // Both categories' 测试 projects appear under all projects.
    EXPECT_EQ(names.count(QStringLiteral("测试")), 2);
}

// A damaged project file is read before it is brought in, and refused with the reason.
TEST_F(StartPageTest, ImportReadsTheProjectFirst)
{
    QTemporaryDir outside;
    const QByteArray whole = projectBytes(kGuid, QStringLiteral("表"));
    struct Case {
        const char *name;
        QByteArray bytes;
        bool imported;
    };
    // A file missing its last 20 bytes, an empty file and a whole file. Only the whole one may be
    // imported.
    const Case cases[] = {
        {"截断.vdpk", whole.left(whole.size() - 20), false},
        {"空.vdpk", QByteArray(), false},
        {"完好.vdpk", whole, true},
    };
    auto page = open();
    Messages::setDialogHandler(QStringLiteral("dlgOpen"), chooseFile);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_chosenFile = outside.filePath(QString::fromUtf8(c.name));
        QFile file(g_chosenFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // A fresh script for each case, so the message count reflects this import alone.
        Messages::beginScript();
        page->actImport->trigger();
        const QString target = projects() + QLatin1Char('/') + QString::fromUtf8(c.name);
        // A refused file is never copied in, and the one message starts with the fixed refusal
        // text followed by the file's quoted name.
        EXPECT_EQ(QFileInfo::exists(target), c.imported);
        if (c.imported) {
            EXPECT_TRUE(texts().isEmpty());
            EXPECT_EQ(contents(target), whole);
        } else {
            ASSERT_EQ(texts().size(), 1);
            EXPECT_TRUE(texts().first().startsWith(QStringLiteral("工程文件已损坏或无法读取，未能导入。\r\n\r\n工程文件“")))
                << texts().first().toStdString();
        }
    }
    // The page started with no projects, so only the imported 完好 is listed.
    EXPECT_EQ(rowNames(*page), QStringList{QStringLiteral("完好")});
}
