#pragma once
// The installed template libraries: ".dbx" files in "系统数据" and its sub-folders, offered in the
// order of the `appTemplates` entries of "AppConfig.xml". One scan for the new-project dialog and
// the borrow dialog.
#include <QList>
#include <QString>

#include <optional>

// A library: its file name without extension and its path relative to "系统数据" with "\" between
// folder levels (what a project file stores).
struct TExtendInfo {
    QString Name;
    QString Path;
    bool operator==(const TExtendInfo &) const = default;
};

struct TLibraryScan {
    // One slot per `appTemplates` entry; a library listed there goes into the slot its `ord`
    // names (a later one with the same `ord` replaces an earlier one); slots without a file stay empty.
    QList<std::optional<TExtendInfo>> slots;
    // Libraries without an entry (or without a settings file), in the order found.
    QList<TExtendInfo> unlisted;

    // The filled slots in order, then the unlisted libraries (the new-project list).
    QList<TExtendInfo> offered() const;
};

// Scans `root` (default: program folder + "系统数据") with its "AppConfig.xml". Sub-folders are
// walked in name order; hidden entries and symbolic links to folders are not walked, files that
// lead outside `root` are not offered. A library whose entry has an `ord` outside the slots is
// not offered at all. False with the reader's reason when "AppConfig.xml" exists but is no XML.
bool ScanLibraryFiles(TLibraryScan &scan, QString *error = nullptr, const QString &root = {});
