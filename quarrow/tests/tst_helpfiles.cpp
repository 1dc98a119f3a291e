// The help files in the program folder: the guide's HTML page (shown in the help window) and its
// RTF form (a well-formed document whose text, read as an RTF reader reads it, is Chinese) both
// name every command of the real main menu and keep the quotation marks and bracketed captions of
// their source; the help window lists the guide's chapters and finds its words; the update notes
// name the program's version.
#include "HelpFrm.h"
#include "MainFrm.h"
#include "support/ShellTestHome.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include <cctype>

namespace {

const QString kAppDir = QStringLiteral(QUARROW_APP_DIR);

// A menu caption as the guide writes it: "操作指南(&R) ..." is 操作指南, "退出(&X)" is 退出.
QString plainCaption(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(u'&');
    text.remove(QStringLiteral("..."));
    return text.trimmed();
}

void collectCaptions(const QList<QAction *> &actions, QStringList *captions)
{
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        captions->append(plainCaption(action->text()));
        if (QMenu *menu = action->menu())
            collectCaptions(menu->actions(), captions);
    }
}

// Braces of an RTF document pair up (escaped ones aside) and close exactly at its end; its text
// is 7-bit, so the Chinese travels as \uN escapes whatever code page a reader assumes.
QString rtfProblem(const QByteArray &rtf)
{
    if (!rtf.startsWith("{\\rtf1"))
        return QStringLiteral("no {\\rtf1 header");
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (uchar(c) > 0x7f)
            return QStringLiteral("a raw 8-bit byte at %1").arg(i);
        if (c == '\\') {
            ++i; // an escaped brace or backslash is text
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0 && !rtf.mid(i + 1).trimmed().isEmpty())
            return QStringLiteral("text after the document's closing brace");
        if (depth < 0)
            return QStringLiteral("an unmatched closing brace at %1").arg(i);
    }
    return depth == 0 ? QString() : QStringLiteral("%1 unclosed groups").arg(depth);
}

// The text of an RTF document as a reader shows it: control words dropped, \uN as its character
// with the \ucN fallback characters after it skipped, paragraphs and cells as line breaks, and the
// font and colour tables and starred destinations left out.
QString rtfText(const QByteArray &rtf)
{
    struct Group {
        int uc = 1;
        bool hidden = false;
    };
    QList<Group> groups{Group{}};
    QString out;
    int fallback = 0; // characters still to skip after a \uN
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf.at(i);
        if (c == '{' || c == '}') {
            if (c == '{')
                groups.append(groups.last());
            else if (groups.size() > 1)
                groups.removeLast();
            fallback = 0;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        Group &group = groups.last();
        if (c != '\\' || i + 1 >= rtf.size()) {
            if (fallback > 0)
                --fallback;
            else if (!group.hidden)
                out += QLatin1Char(c);
            continue;
        }
        const char next = rtf.at(++i);
        if (std::isalpha(uchar(next))) {
            qsizetype end = i;
            while (end < rtf.size() && std::isalpha(uchar(rtf.at(end))))
                ++end;
            const QByteArray word = rtf.mid(i, end - i);
            qsizetype digits = end;
            if (digits < rtf.size() && rtf.at(digits) == '-')
                ++digits;
            while (digits < rtf.size() && std::isdigit(uchar(rtf.at(digits))))
                ++digits;
            const int parameter = rtf.mid(end, digits - end).toInt();
            i = digits < rtf.size() && rtf.at(digits) == ' ' ? digits : digits - 1; // a blank ends the word
            if (word == "u") {
                if (!group.hidden)
                    out += QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter));
                fallback = group.uc;
            } else if (word == "uc") {
                group.uc = parameter;
            } else if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
                group.hidden = true;
            } else if (word == "par" || word == "line" || word == "cell" || word == "row") {
                if (!group.hidden)
                    out += QLatin1Char('\n');
            }
            continue;
        }
        if (next == '*') {
            group.hidden = true;
        } else if (next == '\'') {
            i += 2; // a byte in the document's code page: here only ever a fallback
            if (fallback > 0)
                --fallback;
        } else if (fallback > 0) {
            --fallback;
        } else if (!group.hidden) {
            out += QLatin1Char(next); // an escaped backslash or brace
        }
    }
    return out;
}

// Chinese arrives from an input method as committed text.
void typeChinese(QWidget *widget, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// The guide's text as the help window shows it.
QString pageText()
{
    THelpFrm help;
    QString error;
    EXPECT_TRUE(help.ShowGuide(kAppDir + QStringLiteral("/操作指南.html"), &error)) << error.toStdString();
    return help.txtPage->toPlainText();
}

QString guideSource()
{
    QFile file(QStringLiteral(QUARROW_SOURCE_DIR "/quarrow/help/操作指南.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// “ opens and ” closes, in turn; an empty result when they do.
QString quoteProblem(const QString &text)
{
    bool open = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'“' && c != u'”')
            continue;
        if ((c == u'“') == open)
            return QStringLiteral("%1 at: %2").arg(c).arg(text.mid(qMax<qsizetype>(0, i - 20), 40));
        open = !open;
    }
    return open ? QStringLiteral("an unclosed “") : QString();
}

} // namespace

class HelpFilesTest : public ShellTest
{
};

// The marks the source writes are the marks a reader sees, in the page and in the RTF: no quote
// turned round, no bracketed caption taken for a link to the heading of the same name.
TEST_F(HelpFilesTest, BothFormsKeepTheQuotationMarksAndBracketsOfTheSource)
{
    const QString source = guideSource();
    ASSERT_TRUE(quoteProblem(source).isEmpty()) << quoteProblem(source).toStdString();
    const struct { const char *form; QString text; } forms[] = {
        {"page", pageText()},
        {"rtf", rtfText(contents(kAppDir + QStringLiteral("/操作指南.rtf")))},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.form);
        EXPECT_EQ(quoteProblem(f.text), QString());
        EXPECT_EQ(f.text.count(u'“'), source.count(u'“'));
        EXPECT_EQ(f.text.count(u'['), source.count(u'['));
        EXPECT_EQ(f.text.count(u']'), source.count(u']'));
        EXPECT_TRUE(f.text.contains(QStringLiteral("例如 [新建工程]")));
        // The one straight quote is a character a file name may not hold.
        EXPECT_EQ(f.text.count(u'"'), 1);
        EXPECT_TRUE(f.text.contains(QStringLiteral("\\ / : * ? \" < > |")));
    }
}

// The window's contents are the guide's chapters and sections in order; a click on one brings its
// heading to the top; the search marks every match and steps through them, round at the end.
TEST_F(HelpFilesTest, TheHelpWindowListsTheChaptersAndFindsWords)
{
    QStringList chapters, sections;
    for (const QString &line : guideSource().split(u'\n')) {
        if (line.startsWith(QStringLiteral("# ")))
            chapters << line.mid(2).trimmed();
        else if (line.startsWith(QStringLiteral("## ")))
            sections << line.mid(3).trimmed();
    }
    ASSERT_GT(chapters.size(), 10);
    THelpFrm help;
    help.resize(900, 600);
    QString error;
    ASSERT_TRUE(help.ShowGuide(kAppDir + QStringLiteral("/操作指南.html"), &error)) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QStringList listedChapters, listedSections;
    for (int i = 0; i < help.tvContents->topLevelItemCount(); ++i) {
        QTreeWidgetItem *chapter = help.tvContents->topLevelItem(i);
        listedChapters << chapter->text(0);
        for (int j = 0; j < chapter->childCount(); ++j)
            listedSections << chapter->child(j)->text(0);
    }
    EXPECT_EQ(listedChapters, chapters);
    EXPECT_EQ(listedSections, sections);

    QTreeWidgetItem *backups = help.tvContents->findItems(QStringLiteral("十、备份与恢复"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(backups);
    help.tvContents->scrollToItem(backups);
    QTest::mouseClick(help.tvContents->viewport(), Qt::LeftButton, {}, help.tvContents->visualItemRect(backups).center());
    const QTextCursor top = help.txtPage->cursorForPosition(QPoint(20, 4));
    EXPECT_EQ(top.block().text(), QStringLiteral("十、备份与恢复"));
    EXPECT_GT(help.txtPage->verticalScrollBar()->value(), 0);
    EXPECT_EQ(help.tvContents->currentItem(), backups);
    // The contents follow the page: back at its top, the first chapter is marked.
    help.txtPage->verticalScrollBar()->setValue(0);
    EXPECT_EQ(help.tvContents->currentItem(), help.tvContents->topLevelItem(0));

    const QString page = help.txtPage->toPlainText();
    const QString word = QStringLiteral("备份");
    QList<int> places;
    for (qsizetype at = page.indexOf(word); at >= 0; at = page.indexOf(word, at + 1))
        places << int(at);
    ASSERT_GT(places.size(), 3);
    help.txtPage->moveCursor(QTextCursor::Start);
    help.edtFind->setFocus();
    typeChinese(help.edtFind, word);
    EXPECT_EQ(help.lblFindResult->text(), QStringLiteral("共 %1 处").arg(places.size()));
    EXPECT_EQ(help.txtPage->extraSelections().size(), places.size());
    QTest::keyClick(help.edtFind, Qt::Key_Return);
    EXPECT_EQ(help.txtPage->textCursor().selectionStart(), places.at(0));
    QTest::keyClick(help.edtFind, Qt::Key_Return);
    EXPECT_EQ(help.txtPage->textCursor().selectionStart(), places.at(1));
    QTest::keyClick(help.edtFind, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(help.txtPage->textCursor().selectionStart(), places.at(0));
    help.btnFindPrev->click(); // round to the last
    EXPECT_EQ(help.txtPage->textCursor().selectionStart(), places.last());
    help.btnFindNext->click(); // and on to the first
    EXPECT_EQ(help.txtPage->textCursor().selectionStart(), places.at(0));

    help.edtFind->clear();
    typeChinese(help.edtFind, QStringLiteral("没有这句话"));
    EXPECT_EQ(help.lblFindResult->text(), QStringLiteral("找不到“没有这句话”"));
    EXPECT_TRUE(help.txtPage->extraSelections().isEmpty());
}

TEST_F(HelpFilesTest, TheGuideInBothFormsNamesEveryCommandOfTheMainMenu)
{
    const QString guide = kAppDir + QStringLiteral("/操作指南.rtf");
    const QByteArray rtf = contents(guide);
    ASSERT_FALSE(rtf.isEmpty()) << "the build writes " << guide.toStdString();
    EXPECT_EQ(rtfProblem(rtf), QString());
    EXPECT_TRUE(rtf.contains("\\u25805?\\u20316?\\u25351?\\u21335?")) << "操作指南 as \\uN escapes";

    TfrmMain main;
    QStringList captions;
    collectCaptions(main.menuBar()->actions(), &captions);
    ASSERT_GT(captions.size(), 30);
    const struct { const char *form; QString text; } forms[] = {{"page", pageText()}, {"rtf", rtfText(rtf)}};
    for (const auto &f : forms) {
        SCOPED_TRACE(f.form);
        for (const QString &chapter : {QStringLiteral("启动"), QStringLiteral("工程导航"), QStringLiteral("新建表格"),
                                       QStringLiteral("变量"), QStringLiteral("印章"), QStringLiteral("套打"),
                                       QStringLiteral("Excel"), QStringLiteral("备份"), QStringLiteral("表格设计器"),
                                       QStringLiteral("在线升级")})
            EXPECT_TRUE(f.text.contains(chapter)) << chapter.toStdString();
        for (const QString &caption : std::as_const(captions))
            EXPECT_TRUE(f.text.contains(caption)) << "the guide does not name " << caption.toStdString();
        // So do the toolbar's buttons.
        for (const char *button : {"新建工程", "打开工程", "关闭工程", "工程信息", "快新建", "打印预览", "更改视图",
                                   "打印模板文件"})
            EXPECT_TRUE(f.text.contains(QString::fromUtf8(button))) << button;
    }
}

TEST_F(HelpFilesTest, TheUpdateNotesAreUtf8TextNamingTheVersion)
{
    const QByteArray notes = contents(kAppDir + QStringLiteral("/更新说明.txt"));
    ASSERT_FALSE(notes.isEmpty());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(notes);
    EXPECT_FALSE(utf8.hasError()) << "desktop text editors read UTF-8";
    EXPECT_TRUE(text.contains(QStringLiteral("版本 %1").arg(QStringLiteral(QUARROW_VERSION)))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'@')) << "every placeholder was filled";

    // The help window lists the version's section.
    THelpFrm help;
    QString error;
    ASSERT_TRUE(help.ShowNotes(kAppDir + QStringLiteral("/更新说明.txt"), &error)) << error.toStdString();
    ASSERT_EQ(help.tvContents->topLevelItemCount(), 1);
    ASSERT_GE(help.tvContents->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(help.tvContents->topLevelItem(0)->child(0)->text(0), QStringLiteral("版本 %1").arg(QStringLiteral(QUARROW_VERSION)));
}

// For looking at the help window as F1 opens it: QUARROW_SHOT_DIR=/some/dir runs it (under Xvfb
// with QT_QPA_PLATFORM=xcb the picture is the screen's).
TEST_F(HelpFilesTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    ASSERT_TRUE(QFile::copy(kAppDir + QStringLiteral("/操作指南.html"), at(QStringLiteral("操作指南.html"))));
    ASSERT_TRUE(QFile::copy(kAppDir + QStringLiteral("/更新说明.txt"), at(QStringLiteral("更新说明.txt"))));
    TfrmMain main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    THelpFrm *help = THelpFrm::instance();
    ASSERT_TRUE(help && QTest::qWaitForWindowExposed(help));
    QTest::qWait(300);
    const auto save = [&](const QString &name) {
        QTest::qWait(200);
        help->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    save(QStringLiteral("help_guide"));
    QTreeWidgetItem *main2 = help->tvContents->topLevelItem(2);
    ASSERT_TRUE(main2);
    help->ShowSection(main2);
    typeChinese(help->edtFind, QStringLiteral("状态栏"));
    QTest::keyClick(help->edtFind, Qt::Key_Return);
    save(QStringLiteral("help_find"));
    main.D3->trigger();
    save(QStringLiteral("help_notes"));
}
