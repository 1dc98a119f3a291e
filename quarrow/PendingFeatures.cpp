// Bodies of the features that their own units will provide. Until then each command tells the
// user plainly that it is not available yet.
#include "PendingFeatures.h"

#include "MessageService.h"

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
