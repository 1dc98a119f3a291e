/*
 * Sets QT_NO_GLIB before the application object exists, unless the environment already chose.
 */
#include "ProgramEventLoop.h"

#include <QByteArray>
#include <QtGlobal>

namespace ProgramEventLoop {

void prepare()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}

} // namespace ProgramEventLoop
