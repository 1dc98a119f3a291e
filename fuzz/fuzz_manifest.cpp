// Update manifests come from update sites and LAN shares: any bytes must either load or be
// refused, never crash; a loaded manifest must save and load again to the same entries, and no
// destination it names may resolve outside the program or Windows folder.
#include "Common.h"
#include "PCKDoc.h"
#include "ProgramPaths.h"
#include "Updt.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Folders
{
    QTemporaryDir dir;
    Folders()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        QDir().mkpath(dir.filePath(QStringLiteral("windows")));
        qputenv("QUARROW_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        qputenv("QUARROW_WINDOWS_DIR", QFile::encodeName(dir.filePath(QStringLiteral("windows"))));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Folders folders;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    TPackDoc doc;
    if (!doc.LoadFromBytes(bytes))
        return 0;
    const QString home = folders.dir.filePath(QStringLiteral("home"));
    const QString windows = folders.dir.filePath(QStringLiteral("windows"));
    for (const auto &f : doc.Files()) {
        const QString dest = ResolveDestPath(f->DestPath);
        if (!dest.isEmpty() && !ProgramPaths::isInside(home, dest) && !ProgramPaths::isInside(windows, dest))
            std::abort();
        const QString staged = f->StagedPath(false);
        if (!staged.isEmpty() && !ProgramPaths::isInside(home + QStringLiteral("/Update/Product"), staged))
            std::abort();
        if (CompareVersion(f->Ver, f->Ver) == 1 || CompareVersion(f->Ver, f->Ver) == 2)
            std::abort();
        (void)EncodeUrlPath(f->UrlPath());
    }
    const int count = doc.Count();
    const QByteArray saved = doc.SaveToBytes();
    TPackDoc again;
    if (!again.LoadFromBytes(saved) || again.Count() != count)
        std::abort();
    for (int i = 0; i < count; ++i) {
        const TFile *a = doc.At(i), *b = again.At(i);
        if (a->Name != b->Name || a->DestPath != b->DestPath || a->Size != b->Size || a->ZipSize != b->ZipSize
            || a->ReplaceOption != b->ReplaceOption)
            std::abort();
    }
    return 0;
}
