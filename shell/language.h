#pragma once
#include <QString>

class QTranslator;

namespace qb {

class ProfileStore;

// The language choice at start-up: the dialog (unless NOSELECTLAN), then the module named by
// CURRENTLAN. A module that does not load is ignored and the built-in texts are used.
void ChooseLanguageAtStart(ProfileStore& store, const QString& languageDir);
// Loads a language module (a Qt translation file keyed by the string table's ids) and makes it
// the source of every text; false (and nothing changed) when it cannot be loaded.
bool LoadLanguageModule(const QString& path);

}  // namespace qb
