#pragma once
// One running instance per user, in place of a named mutex: a lock file named after the mutex in
// the user's runtime folder. A lock left by a process that has died is taken over.

#include <QString>

// Takes the lock `name`; false when another live instance holds it. The lock is kept until
// ReleaseSingleInstance or the end of the process.
bool CheckSingleInstance(const QString &name);
// Gives the lock up (before a relaunch); does nothing when none is held.
void ReleaseSingleInstance();
// Where the lock of `name` lives.
QString SingleInstanceLockPath(const QString &name);
