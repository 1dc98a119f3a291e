#pragma once
// The Base64 coder used for sheet text, variables inside project files and choice lists.
// Encoding: standard alphabet, "=" padding; with lineBreaks a CR LF follows every 19th full
// group of three bytes (76 characters), never the tail. Decoding is lenient: characters outside
// the alphabet and "=" are skipped where a group would begin, a short tail is dropped, and it
// never fails.
#include <QByteArray>

QByteArray Base64Encode(const QByteArray &data, bool lineBreaks = true);
QByteArray Base64Decode(const QByteArray &text);

// Test seam: off, every text is coded group by group (the reference the wide path must match).
void setBase64WideForTesting(bool on);
