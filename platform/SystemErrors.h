#pragma once
// The one place where errors the system reports become words a user reads: in Chinese, whatever
// the system's language. Codes are errno values here (Windows error codes in a Windows build).
#include <QString>

class QFileDevice;

namespace SystemErrors {

// The reason for the system's error `code`, e.g. "磁盘空间不足" for ENOSPC; "系统错误（代码 n）"
// for a code without a text of its own.
QString text(int code);
// A reason a library gave in the system's own words (Qt's errorString(), strerror()): its
// Chinese text when it is one of the system's error texts (alone, or after the name of the call
// that failed: "execve: ..."), else the reason as it stands.
QString translate(const QString &systemText);
// Why the last operation on `device` failed, in Chinese where the system gave the reason.
QString of(const QFileDevice &device);

} // namespace SystemErrors
