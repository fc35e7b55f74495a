#pragma once
#include <QString>

namespace qb {

// The program's data: language modules, the manual, the tips file and the sounds. In the build
// tree they lie beside the executable; installed, under the prefix's share/quillaby.
QString ProgramDir();
QString DataDir();
QString LanguageDir();
QString ManualPath();
QString TipsPath();
QString SoundDir();

}  // namespace qb
