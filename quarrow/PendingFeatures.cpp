// Bodies of the features that their own units will provide. Until then each command tells the
// user plainly that it is not available yet.
#include "PendingFeatures.h"

#include "IniFile.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "TCell.h"

namespace {

void notAvailable(QWidget *parent, const QString &feature)
{
    Messages::ask(parent, QStringLiteral("%1功能暂不可用。").arg(feature), QStringLiteral("提示"),
                  Messages::Icon::Information, Messages::Ok);
}

} // namespace

void ShowFeatureNotAvailable(QWidget *parent, const QString &feature)
{
    notAvailable(parent, feature);
}

bool IsFontRegistrationSkipped()
{
    return IniFile(ProgramPaths::programPath(QStringLiteral("系统设置.ini")))
        .readBool(QStringLiteral("字体注册"), QStringLiteral("打开软件不注册"), false);
}

bool TVlCustomFontManage::RegisterEudcFont()
{
    return false; // not installed yet: the splash reports "字体注册失败..."
}

TVlCustomFontManage *CustomFontManager()
{
    static TVlCustomFontManage manager;
    return &manager;
}

void ExportTableToExcel(QWidget *owner, TCell *, const QString &)
{
    notAvailable(owner, QStringLiteral("导出到Excel"));
}
