#pragma once
// Version information of our binaries. Each of them carries its "a.b.c.d" version as a marked
// string ("QUARROW-FILE-VERSION:a.b.c.d\0"); reading scans the file for the mark.
#include <QString>

namespace FileVersion {

// "0.0.0.0" when the file is missing or carries no mark.
QString read(const QString &path);
// The version this binary was built with.
QString own();
// Compares dotted versions numerically part by part (missing parts are 0): -1, 0, 1.
int compare(const QString &a, const QString &b);

} // namespace FileVersion
