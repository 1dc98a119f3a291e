// The help files the help menu opens from the program folder: the built guide is a well-formed RTF
// document whose text, read as an RTF reader reads it, is Chinese and names every command of the
// real main menu; the update notes name the program's version.
#include "MainFrm.h"
#include "support/ShellTestHome.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringDecoder>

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

} // namespace

class HelpFilesTest : public ShellTest
{
};

TEST_F(HelpFilesTest, TheGuideIsValidRtfNamingEveryCommandOfTheMainMenu)
{
    const QString guide = kAppDir + QStringLiteral("/操作指南.rtf");
    const QByteArray rtf = contents(guide);
    ASSERT_FALSE(rtf.isEmpty()) << "the build writes " << guide.toStdString();
    EXPECT_EQ(rtfProblem(rtf), QString());
    EXPECT_TRUE(rtf.contains("\\u25805?\\u20316?\\u25351?\\u21335?")) << "操作指南 as \\uN escapes";

    const QString text = rtfText(rtf);
    for (const QString &chapter : {QStringLiteral("启动"), QStringLiteral("工程导航"), QStringLiteral("新建表格"),
                                   QStringLiteral("变量"), QStringLiteral("印章"), QStringLiteral("套打"),
                                   QStringLiteral("Excel"), QStringLiteral("备份"), QStringLiteral("表格设计器"),
                                   QStringLiteral("在线升级")})
        EXPECT_TRUE(text.contains(chapter)) << chapter.toStdString();

    TfrmMain main;
    QStringList captions;
    collectCaptions(main.menuBar()->actions(), &captions);
    ASSERT_GT(captions.size(), 30);
    for (const QString &caption : std::as_const(captions))
        EXPECT_TRUE(text.contains(caption)) << "the guide does not name " << caption.toStdString();
    // So do the toolbar's buttons.
    for (const char *button : {"新建工程", "打开工程", "关闭工程", "工程信息", "快新建", "打印预览", "更改视图",
                               "打印模板文件"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(button))) << button;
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
}
