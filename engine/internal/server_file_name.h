#pragma once
#include "engine/internal/engine_only.h"
#include <string>

namespace qb {

class file;

// At the probe of a new download, before its file is made: when the job's URL names no file of
// its own (UrlNameIsGeneric) and the user left the name to the URL, the job's local file takes
// the name the server offers in Content-Disposition, in the same folder and through the same
// existing-file rules (SAMEFILE, never another job's file). Runs on the probe's thread; changes
// nothing when CONTENTDISPOSITION is off or the header offers no usable name.
void AdoptServerFileName(file& job, const std::string& disposition);

}  // namespace qb
