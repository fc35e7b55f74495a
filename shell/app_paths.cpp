#include "shell/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "gui/ui_common.h"
#include "quillaby_install_paths.h"

namespace qb {

QString ProgramDir() { return QCoreApplication::applicationDirPath(); }

QString DataDir() {
    // Relative to the executable rather than the configured prefix, so an installed tree that is
    // moved (or unpacked into another root) still finds its data.
    const QString installed = QDir::cleanPath(ProgramDir() + "/" + QStringLiteral(QUILLABY_DATA_FROM_BIN));
    if (QFileInfo(installed + "/tip").isDir()) return installed;
    return ProgramDir();
}

QString LanguageDir() { return DataDir() + "/language/"; }
QString ManualPath() { return DataDir() + "/manual/" + Tr(IDS_MANUAL_FILE); }
QString TipsPath() { return DataDir() + "/tip/" + Tr(IDS_TIPS_FILE); }
QString SoundDir() { return DataDir() + "/sounds/"; }

}  // namespace qb
