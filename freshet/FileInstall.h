#pragma once
// Installing one manifest entry over its destination. Sits above the manifest (PCKDoc) and the
// folder routines (Common); the update jobs call it.
#include <QString>

class TFile;

// What one run of a job knows about a manifest entry. Held by the job, never written to a
// manifest: the manifest's TFile carries only what the file lists.
struct TFileState
{
    bool NeedsUpdate = false;   // the entry must be installed
    bool NeedsDownload = false; // no valid staged copy exists yet
    quint8 DownloadState = 0;   // 0 not yet, 2 downloaded, 3 download failed
    QString StagingName;        // always empty here
};

// Installs the staged copy of one entry over its destination:
// 0 nothing to do (not marked), 1 failed (the old file is whole), 2 replaced,
// 3 replaced while the old file was in use (its program must be restarted).
enum TInstallFileResult : quint8 { irNothing = 0, irFailed = 1, irReplaced = 2, irReplacedInUse = 3 };
quint8 InstallFile(const TFile &entry, const TFileState &state, bool forSelf);

// Copies `source` into a new file beside `target` (keeping the target's mode) and returns its
// name, or an empty string when that failed (nothing is left behind then).
QString CopyBeside(const QString &source, const QString &target);
