// Bodies of the features that their own units will provide. Until then each command tells the
// user plainly that it is not available yet.
#include "PendingFeatures.h"

#include "MessageService.h"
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

void ExportTableToExcel(QWidget *owner, TCell *, const QString &)
{
    notAvailable(owner, QStringLiteral("导出到Excel"));
}
