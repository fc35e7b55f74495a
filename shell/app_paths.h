#pragma once
#include <QString>

namespace qb {

// Folders beside the executable: language modules, the manual and the tips file.
QString ProgramDir();
QString LanguageDir();
QString ManualPath();
QString TipsPath();

}  // namespace qb
