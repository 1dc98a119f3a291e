#pragma once
// File names made from names the user gave (a table's name as an Excel file's name): cut to what
// the file system holds in one name, at a character boundary, and still telling different names
// apart.
#include <QString>

namespace FileNames {

// Longest file name (one part of a path): 255 bytes of UTF-8 here, 255 UTF-16 units on Windows.
inline constexpr int MaxLength = 255;

// The length of `name` as the file system counts it.
int length(const QString &name);

// `prefix` + `name` + `extension`, `name` cut at a character boundary so that the whole stays
// within `max`. A name that had to be cut ends in "~" and six hexadecimal digits of a digest of
// the whole name, so that two long names with the same beginning still give two files. The
// prefix and the extension are kept whole (they are short: a number, ".xlsx").
QString fit(const QString &prefix, const QString &name, const QString &extension, int max = MaxLength);

} // namespace FileNames
