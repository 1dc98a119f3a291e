#include "SingleInstance.h"

#include "ProgramPaths.h"

#include <QDir>
#include <QLockFile>
#include <memory>

namespace {
std::unique_ptr<QLockFile> g_lock;
}

QString SingleInstanceLockPath(const QString &name)
{
    const QString folder = ProgramPaths::runtimeFolder();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool CheckSingleInstance(const QString &name)
{
    ReleaseSingleInstance();
    auto lock = std::make_unique<QLockFile>(SingleInstanceLockPath(name));
    // A lock is never stale by age: only the death of its holder frees it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_lock = std::move(lock);
    return true;
}

void ReleaseSingleInstance()
{
    if (g_lock) {
        g_lock->unlock();
        g_lock.reset();
    }
}
