#include "shell/app_paths.h"

#include <QCoreApplication>

#include "shell/ui_ids.h"

namespace qb {

QString ProgramDir() { return QCoreApplication::applicationDirPath(); }
QString LanguageDir() { return ProgramDir() + "/language/"; }
QString ManualPath() { return ProgramDir() + "/manual/" + Tr(IDS_MANUAL_FILE); }
QString TipsPath() { return ProgramDir() + "/tip/" + Tr(IDS_TIPS_FILE); }

}  // namespace qb
