// The project catalogue: categories, listings and their order files, the file operations of the
// start page, the navigation settings and the recent list.
#include "ProjectFileBuilder.h"
#include "support/ShellTestHome.h"

#include "DelphiText.h"
#include "GbkText.h"

namespace {

// Collects each item's GetName for indexes 0 to Count()-1 in listing order, so a whole listing,
// order included, can be checked with one EXPECT_EQ; an empty collection gives an empty list.
QStringList names(TProjectCollection *collection)
{
    QStringList result;
    for (int i = 0; i < collection->Count(); ++i)
        result.append(collection->Item(i)->GetName());
    return result;
}

// Linear, case-sensitive search that returns the first index whose name matches exactly, or -1
// when none does; tests pass the result straight to the navigation calls as an item index.
int indexOf(TProjectCollection *collection, const QString &name)
{
    for (int i = 0; i < collection->Count(); ++i)
        if (collection->Item(i)->GetName() == name)
            return i;
    return -1;
}

} // namespace

class CatalogTest : public ShellTest
{
protected:
    // The base setup runs first so that projects() and put() refer to this test's home; the
    // projects folder is created before CreateProjectNavigation is called.
    void SetUp() override
    {
        ShellTest::SetUp();
        QDir().mkpath(projects());
        nav = CreateProjectNavigation();
    }

    // A false result from GetCategories is recorded as a non-fatal failure, and whatever was
    // filled into the list is still returned.
    QStringList categories()
    {
        QStringList result;
        EXPECT_TRUE(nav->GetBuilder()->GetCategories(&result));
        return result;
    }

    // An empty category asks for the listing across all categories. Tests call this again after
    // changing files on disk to get a fresh listing.
    TProjectCollection *list(const QString &category = {}) { return nav->GetBuilder()->GetCollection(category); }

    // Created anew in every SetUp, so each test gets its own navigation object.
    std::unique_ptr<TProjectNavigation> nav;
};

TEST_F(CatalogTest, CategoriesAreTheAcceptedSubFolders)
{
    // With no sub-folders, the fixed entry 所有工程 is the only category.
    EXPECT_EQ(categories(), QStringList{QStringLiteral("所有工程")});

    // 备份, _Svn and .svn are expected to be refused by exact name, while 备份2, _SVN2 and 分类一 are
    // accepted. The plain file 文件.txt must not count, so the total is 4: 所有工程 plus three folders.
    for (const char *folder : {"备份", "备份2", ".svn", "_Svn", "_SVN2", "分类一"})
        QDir().mkpath(projects() + QLatin1Char('/') + QString::fromUtf8(folder));
    put(QStringLiteral("工程文件/文件.txt"));
    const QStringList found = categories();
    EXPECT_EQ(found.first(), QStringLiteral("所有工程"));
    EXPECT_TRUE(found.contains(QStringLiteral("备份2")));
    EXPECT_TRUE(found.contains(QStringLiteral("_SVN2")));
    EXPECT_TRUE(found.contains(QStringLiteral("分类一")));
    EXPECT_FALSE(found.contains(QStringLiteral("备份")));
    EXPECT_FALSE(found.contains(QStringLiteral("_Svn")));
    EXPECT_FALSE(found.contains(QStringLiteral(".svn")));
    EXPECT_FALSE(found.contains(QStringLiteral("文件.txt")));
    EXPECT_EQ(found.size(), 4);
}

TEST_F(CatalogTest, ListingsTakeProjectFilesAtAnyDepth)
{
    // Of these five files, only three are expected in the listing. The .vdpk suffix matches in any
    // case (甲.VDPK) and at any depth (子目录/乙). Names ending in .vdpk.bak or .bak are left out.
    put(QStringLiteral("工程文件/根工程.vdpk"));
    put(QStringLiteral("工程文件/分类一/甲.VDPK"));
    put(QStringLiteral("工程文件/分类一/子目录/乙.vdpk"));
    put(QStringLiteral("工程文件/分类一/丙.vdpk.bak"));
    put(QStringLiteral("工程文件/备份/{GUID}(2026-01-01;甲).bak"));

    QStringList all = names(list());
    all.sort();
    QStringList expected{QStringLiteral("乙"), QStringLiteral("根工程"), QStringLiteral("甲")};
    expected.sort();
    EXPECT_EQ(all, expected);

    // A category listing holds only files under that category's folder, its sub-folders included.
    TProjectCollection *category = list(QStringLiteral("分类一"));
    QStringList inCategory = names(category);
    inCategory.sort();
    EXPECT_EQ(inCategory, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));

    TProjectItem *item = category->Item(indexOf(category, QStringLiteral("乙")));
    ASSERT_NE(item, nullptr);
    // relativePath is relative to the projects folder and uses backslashes. Url is the absolute
    // path with forward slashes, Ext keeps its leading dot, and FileSize is the byte count as a
    // decimal string.
    EXPECT_EQ(item->relativePath, QStringLiteral("分类一\\子目录\\乙.vdpk"));
    EXPECT_EQ(item->GetValue(QStringLiteral("Url")), projects() + QStringLiteral("/分类一/子目录/乙.vdpk"));
    EXPECT_EQ(item->GetValue(QStringLiteral("Ext")), QStringLiteral(".vdpk"));
    EXPECT_EQ(item->GetValue(QStringLiteral("FileSize")), QString::number(defaultProject().size()));
    // CreateDate is only checked to parse, not compared with a value, since it depends on when the
    // file was written.
    bool ok = false;
    TProjectFileInfo::parseDate(item->GetValue(QStringLiteral("CreateDate")), &ok);
    EXPECT_TRUE(ok);
}

TEST_F(CatalogTest, OrderFileKeepsKnownProjectsAndPutsNewOnesFirst)
{
    put(QStringLiteral("工程文件/A.vdpk"));
    put(QStringLiteral("工程文件/B.vdpk"));
    put(QStringLiteral("工程文件/C.vdpk"));
    const QString order = projects() + QStringLiteral("/默认排序.ord");
    // The order file names a.vdpk and B.VDPK, so matching against A.vdpk and B.vdpk must ignore
    // case. C.vdpk is unknown, so it goes first, and A and B follow in the file's order.
    ASSERT_TRUE(Gbk::writeLines(order, {QStringLiteral("a.vdpk"), QStringLiteral("B.VDPK")}));

    EXPECT_EQ(names(list()), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    // After listing, the order file is rewritten with every entry upper-cased, each ending in CR
    // LF, in the listed order C, A, B.
    EXPECT_EQ(contents(order), QByteArray("C.VDPK\r\nA.VDPK\r\nB.VDPK\r\n"));

    // The place a new project got when first listed stays in later listings.
    put(QStringLiteral("工程文件/D.vdpk"));
    // D is new, so it is placed ahead of the order saved by the previous listing: D, C, A, B.
    EXPECT_EQ(names(list()), (QStringList{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(CatalogTest, CategoryOrderFileLiesBesideTheCategoryFolder)
{
    put(QStringLiteral("工程文件/分类一/工程b.vdpk"));
    list(QStringLiteral("分类一"));
    // The category's order file is <category>.ord in the projects folder, not inside the category
    // folder. Its entries carry the category prefix and a backslash, and the name is upper-cased
    // (工程b becomes 工程B). The bytes are GBK.
    EXPECT_EQ(Gbk::decode(contents(projects() + QStringLiteral("/分类一.ord"))), QStringLiteral("分类一\\工程B.VDPK\r\n"));

    // A category folder that went away lists nothing and still gets its (empty) order file.
    QDir(projects() + QStringLiteral("/分类一")).removeRecursively();
    EXPECT_EQ(list(QStringLiteral("分类一"))->Count(), 0);
    EXPECT_TRUE(contents(projects() + QStringLiteral("/分类一.ord")).isEmpty());
}

TEST_F(CatalogTest, ScanEndsOnFolderLinksThatLoop)
{
    put(QStringLiteral("工程文件/分类一/甲.vdpk"));
    // 回环 links back to the projects folder and 自身 links to 分类一 itself. Both scans must end, and
    // each lists 甲 exactly once.
    ASSERT_TRUE(QFile::link(projects(), projects() + QStringLiteral("/分类一/回环")));
    ASSERT_TRUE(QFile::link(projects() + QStringLiteral("/分类一"), projects() + QStringLiteral("/分类一/自身")));
    EXPECT_EQ(names(list()), QStringList{QStringLiteral("甲")});
    EXPECT_EQ(names(list(QStringLiteral("分类一"))), QStringList{QStringLiteral("甲")});
}

TEST_F(CatalogTest, SuggestCopyNameTakesTheFirstFreeNumber)
{
    put(QStringLiteral("工程文件/工程.vdpk"));
    put(QStringLiteral("工程文件/工程(复件1).vdpk"));
    put(QStringLiteral("工程文件/工程(复件2).vdpk"));
    TProjectCollection *all = list();
    // (复件1) and (复件2) are taken, so 3 is the first free number. An index of -1 gives an empty
    // string.
    EXPECT_EQ(nav->SuggestCopyName(indexOf(all, QStringLiteral("工程"))), QStringLiteral("工程(复件3)"));
    EXPECT_EQ(nav->SuggestCopyName(-1), QString());

    // This fills numbers 3 to 10. With 1 through 10 all taken, the suggestion falls back to the
    // unnumbered 工程(复件).
    for (int n = 3; n <= 10; ++n)
        put(QStringLiteral("工程文件/工程(复件%1).vdpk").arg(n));
    all = list();
    EXPECT_EQ(nav->SuggestCopyName(indexOf(all, QStringLiteral("工程"))), QStringLiteral("工程(复件)"));
}

TEST_F(CatalogTest, CloneCopiesUnderANewNameOnly)
{
    const QString source = put(QStringLiteral("工程文件/分类一/工程.vdpk"), "project bytes");
    put(QStringLiteral("工程文件/分类一/其他.vdpk"), "other");
    // The index comes from the all-projects listing, yet the clone is written beside the source in
    // 分类一.
    const int index = indexOf(list(), QStringLiteral("工程"));

    // Its own name: nothing happens, nothing is said.
    EXPECT_FALSE(nav->CloneProject(index, QStringLiteral("工程")));
    EXPECT_TRUE(Messages::records().isEmpty());

    // The name of another existing project is refused with one prompt captioned 提示, and that
    // project's bytes stay "other".
    EXPECT_FALSE(nav->CloneProject(index, QStringLiteral("其他")));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("同名工程已存在!")});
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));
    EXPECT_EQ(contents(projects() + QStringLiteral("/分类一/其他.vdpk")), QByteArray("other"));

    // Names that are no file name, or would leave the folder, are refused.
    for (const QString &bad : {QString(), QStringLiteral("  "), QStringLiteral("../逃出"), QStringLiteral("a/b"),
                               QStringLiteral("a\\b"), QStringLiteral(".."), QStringLiteral("x:y"), QStringLiteral("问?")}) {
        // Records are cleared for each name, so every refused name must raise exactly one message
        // of its own.
        Messages::clearRecords();
        EXPECT_FALSE(nav->CloneProject(index, bad)) << qPrintable(bad);
        EXPECT_EQ(Messages::records().size(), 1) << qPrintable(bad);
    }
    // ../逃出 must not create 逃出.vdpk one folder up, in the projects folder itself.
    EXPECT_FALSE(QFileInfo::exists(projects() + QStringLiteral("/逃出.vdpk")));

    // File names differ by case here: a name differing only in case is a new project.
    EXPECT_TRUE(nav->CloneProject(index, QStringLiteral("工程(复件1)")));
    EXPECT_EQ(contents(projects() + QStringLiteral("/分类一/工程(复件1).vdpk")), QByteArray("project bytes"));
    put(QStringLiteral("工程文件/分类一/Abc.vdpk"), "abc");
    const int abc = indexOf(list(), QStringLiteral("Abc"));
    // Abc and ABC differ only in case, so the clone succeeds, and the source keeps its bytes.
    EXPECT_TRUE(nav->CloneProject(abc, QStringLiteral("ABC")));
    EXPECT_EQ(contents(projects() + QStringLiteral("/分类一/ABC.vdpk")), QByteArray("abc"));
    EXPECT_EQ(contents(source), QByteArray("project bytes"));
}

TEST_F(CatalogTest, ImportAsksBeforeReplacingAndNeverCopiesOntoItself)
{
    QTemporaryDir outside;
    const QString incoming = outside.path() + QStringLiteral("/导入.vdpk");
    QFile file(incoming);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts in a temporary folder outside the projects folder, while a file of the same
    // name with "old" content already sits in the projects folder.
    const QByteArray fresh("<CustomFiles Patternkit=\"new.dbx\"/>");   // read before it is brought in
    file.write(fresh);
    file.close();
    const QString target = put(QStringLiteral("工程文件/导入.vdpk"), "old");

    // Answering No makes the import return false after exactly one question offering Yes and No,
    // and the existing file keeps "old".
    Messages::beginScript({Messages::No});
    EXPECT_FALSE(nav->ImportProject(incoming));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("文件已存在,是否覆盖?")});
    EXPECT_EQ(Messages::records().first().buttons, unsigned(Messages::Yes | Messages::No));
    EXPECT_EQ(contents(target), QByteArray("old"));

    Messages::beginScript({Messages::Yes});
    // Answering Yes replaces the existing file with the incoming bytes.
    EXPECT_TRUE(nav->ImportProject(incoming));
    EXPECT_EQ(contents(target), fresh);

    // Importing the projects folder's own file: refused and reported, the file stays whole.
    Messages::beginScript({Messages::Yes});
    // Here the source and the target are the same file. Even with Yes scripted, the import fails
    // with a single message starting 复制工程文件失败：, and the content stays fresh.
    EXPECT_FALSE(nav->ImportProject(target));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.startsWith(QStringLiteral("复制工程文件失败：")));
    EXPECT_EQ(contents(target), fresh);

    // A backup keeps its name and extension, and is no project of the list.
    const QString backup = outside.path() + QStringLiteral("/x.bak");
    QFile bak(backup);
    ASSERT_TRUE(bak.open(QIODevice::WriteOnly));
    const QByteArray backupBytes("<CustomFiles Patternkit=\"bak.dbx\"/>");
    bak.write(backupBytes);
    bak.close();
    // The backup lands at the projects folder's root under its own name. Since .bak is not a
    // project suffix, no item named x appears in the listing.
    EXPECT_TRUE(nav->ImportProject(backup));
    EXPECT_EQ(contents(projects() + QStringLiteral("/x.bak")), backupBytes);
    EXPECT_EQ(indexOf(list(), QStringLiteral("x")), -1);
}

TEST_F(CatalogTest, ExportCopiesAndReportsFailures)
{
    const QString source = put(QStringLiteral("工程文件/工程.vdpk"), "data");
    const int index = indexOf(list(), QStringLiteral("工程"));
    QTemporaryDir outside;

    // Exporting to a new path outside the projects folder copies the bytes unchanged.
    EXPECT_TRUE(nav->ExportProject(index, outside.path() + QStringLiteral("/导出.vdpk")));
    EXPECT_EQ(contents(outside.path() + QStringLiteral("/导出.vdpk")), QByteArray("data"));

    Messages::beginScript({Messages::Yes});
    // Exporting onto the project's own file fails with one copy-failure message, and the source
    // keeps "data".
    EXPECT_FALSE(nav->ExportProject(index, source));
    EXPECT_EQ(contents(source), QByteArray("data"));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.startsWith(QStringLiteral("复制工程文件失败：")));

    Messages::clearRecords();
    // A destination whose folder does not exist also fails with exactly one message carrying the
    // same prefix.
    EXPECT_FALSE(nav->ExportProject(index, outside.path() + QStringLiteral("/没有的目录/导出.vdpk")));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.startsWith(QStringLiteral("复制工程文件失败：")));
}

TEST_F(CatalogTest, DeleteRemovesTheEntrysFile)
{
    const QString path = put(QStringLiteral("工程文件/工程.vdpk"));
    TProjectCollection *all = list();
    EXPECT_TRUE(nav->DeleteProjectFile(indexOf(all, QStringLiteral("工程"))));
    EXPECT_FALSE(QFileInfo::exists(path));
    // There is only one project, so index 5 is out of range and the delete returns false.
    EXPECT_FALSE(nav->DeleteProjectFile(5));
}

TEST_F(CatalogTest, RecentListKeepsThreeNewestWithTheirCase)
{
    QStringList paths;
    for (const char *name : {"a.vdpk", "b.vdpk", "c.vdpk", "d.vdpk", "A.vdpk"})
        paths.append(put(QStringLiteral("工程文件/") + QString::fromUtf8(name)));

    TProjectHistroy *history = ProjectHistory();
    // After adding a, b, c and d, only the three newest remain, newest first: d, c, b.
    for (int i = 0; i < 4; ++i)
        history->AddRecent(paths[i]);
    EXPECT_EQ(history->recent(), (QStringList{paths[3], paths[2], paths[1]}));

    // The path is trimmed of spaces. b is already in the list, so it moves to the front without
    // being duplicated: b, d, c.
    history->AddRecent(QStringLiteral("  ") + paths[1] + QStringLiteral(" "));
    EXPECT_EQ(history->recent(), (QStringList{paths[1], paths[3], paths[2]}));

    // A.vdpk and a.vdpk are two files here.
    history->AddRecent(paths[4]);
    // A then a gives A, b, d and then a, A, b. Both spellings stay as separate entries, and d
    // drops out.
    history->AddRecent(paths[0]);
    EXPECT_EQ(history->recent(), (QStringList{paths[0], paths[4], paths[1]}));

    // Written at the end of the run; entries whose files went away are dropped at the next read.
    ReleaseNavigationSettings();
    const QString file = at(QStringLiteral("工程打开记录.dat"));
    EXPECT_EQ(Gbk::decode(contents(file)), paths[0] + QStringLiteral("\r\n") + paths[4] + QStringLiteral("\r\n")
                                               + paths[1] + QStringLiteral("\r\n"));
    // The reloaded history drops A.vdpk because its file is gone, and keeps a and b in their
    // order.
    QFile::remove(paths[4]);
    EXPECT_EQ(ProjectHistory()->recent(), (QStringList{paths[0], paths[1]}));
}

TEST_F(CatalogTest, RunWithoutStartPageWritesNoSettingsFiles)
{
    // Neither NavigationCfg nor ProjectHistory was used in this test, so releasing must create
    // neither file.
    ReleaseNavigationSettings();
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("工程导航设置.cfg"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("工程打开记录.dat"))));
}

TEST_F(CatalogTest, NavigationSettingsIconsAndRememberedTexts)
{
    // The file includes an empty value (分类三=) and a line with no equals sign, and both must be
    // tolerated when read.
    put(QStringLiteral("工程导航设置.cfg"),
        Gbk::encode(QStringLiteral("[工程分类图标]\r\n分类一=folder.png\r\n分类二=folder.png\r\n分类三=\r\n没有等号\r\n"
                                   "[工程图标]\r\nvdpk=project.png\r\nbak=missing.png\r\n"
                                   "[导航界面]\r\n搜索条目=\"a b\",\"x\"\"y\",c\r\n")));
    TProjectNavigationCfg *cfg = NavigationCfg();
    EXPECT_EQ(cfg->GetProjectIconIndex(QStringLiteral(".vdpk")), -1); // no icon list yet
    // Each icon name is listed once, in file order. folder.png is used twice but appears once, and
    // the empty value is skipped, giving three names.
    EXPECT_EQ(cfg->LoadIconNames(),
              (QStringList{QStringLiteral("folder.png"), QStringLiteral("project.png"), QStringLiteral("missing.png")}));
    // Icon names resolve under 工程图标 in the home folder, with backslashes turned into slashes. An
    // empty name gives an empty path.
    EXPECT_EQ(cfg->GetIconPath(QStringLiteral("folder.png")), at(QStringLiteral("工程图标/folder.png")));
    EXPECT_EQ(cfg->GetIconPath(QString()), QString());
    EXPECT_EQ(cfg->GetIconPath(QStringLiteral("分类\\a.png")), at(QStringLiteral("工程图标/分类/a.png")));
    // Any name that would leave 工程图标 resolves to an empty string. This covers parent steps, an
    // absolute path, and a sub-folder followed by two steps up.
    for (const char *outside : {"../工程打开记录.dat", "..\\系统数据\\x.png", "/etc/passwd", "分类/../../x.png"})
        EXPECT_EQ(cfg->GetIconPath(QString::fromUtf8(outside)), QString()) << outside;
    cfg->SetIconIndex(QStringLiteral("folder.png"), 0);
    cfg->SetIconIndex(QStringLiteral("project.png"), 1);
    // A category's index comes through its icon name, so 分类二 gets 0 via folder.png, while 分类三 has
    // no icon and gets -1. A project's extension is looked up without its dot, so .vdpk gets 1 via
    // project.png.
    EXPECT_EQ(cfg->GetCategoryIconIndex(QStringLiteral("分类二")), 0);
    EXPECT_EQ(cfg->GetCategoryIconIndex(QStringLiteral("分类三")), -1);
    EXPECT_EQ(cfg->GetProjectIconIndex(QStringLiteral(".vdpk")), 1);
    EXPECT_EQ(cfg->GetProjectIconIndex(QStringLiteral(".bak")), -1); // its file was not loaded

    // The 搜索条目 value is comma text: the quotes keep "a b" as one item, and a doubled quote becomes
    // a single quote in x"y.
    EXPECT_EQ(Delphi::commaTextSplit(cfg->ReadSearchItems()),
              (QStringList{QStringLiteral("a b"), QStringLiteral("x\"y"), QStringLiteral("c")}));
    EXPECT_EQ(cfg->ReadFilterItems(), QString());
    // The trailing empty item is written on purpose, to check that it survives being saved and
    // read back.
    cfg->WriteFilterItems(Delphi::commaTextJoin({QStringLiteral("AB"), QStringLiteral("A"), QString()}));

    // Written whole at the end of the run, read back the same.
    ReleaseNavigationSettings();
    TProjectNavigationCfg *again = NavigationCfg();
    // After the release, a fresh configuration reads back the filter items, including the empty
    // one, along with the untouched search items and all three icon names.
    EXPECT_EQ(Delphi::commaTextSplit(again->ReadFilterItems()),
              (QStringList{QStringLiteral("AB"), QStringLiteral("A"), QString()}));
    EXPECT_EQ(Delphi::commaTextSplit(again->ReadSearchItems()),
              (QStringList{QStringLiteral("a b"), QStringLiteral("x\"y"), QStringLiteral("c")}));
    EXPECT_EQ(again->LoadIconNames().size(), 3);
}
