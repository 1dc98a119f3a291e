#pragma once
// Writes the demo program folder: template libraries, seal database, variables, settings and a
// sample project. Every file is written aside and swapped in, so a running program never sees
// half a file; other files in the folder are left alone.
#include <QString>
#include <QStringList>

namespace Demo {

struct WriteResult {
    bool ok = true;
    QStringList written;   // paths relative to the program folder
    QStringList errors;
};

// Relative paths (stored form, backslashes) of the two demo libraries under "系统数据".
QString buildingLibraryPath();
QString municipalLibraryPath();
QString sampleProjectName();

WriteResult writeDemoFolder(const QString &programFolder);

// The parts, for tests and for the tool.
bool writeLibrary(const QString &path, bool municipal, QString *error);
bool writeSealDatabase(const QString &path, QString *error);
bool writeVariables(const QString &path, QString *error);
bool writeAppConfig(const QString &path, QString *error);
bool writeAutoIdent(const QString &path, QString *error);
bool writeSampleProject(const QString &path, QString *error);

// A red round seal with the unit's name along the rim, as PNG bytes.
QByteArray drawSeal(const QString &unit, const QString &purpose);

} // namespace Demo
