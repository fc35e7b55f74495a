#pragma once
#include <string>

namespace qb {

// The section that keeps the tip dialog's state.
inline constexpr const char* kTipSection = "Tip";

// The sections of the profile store that are not jobs: the settings and job list (MAIN), the tip
// dialog's state ("Tip"), and "Recent File List" and "Settings", kept free for an application
// framework's own state. ASCII case ignored, as the store does.
bool IsReservedSection(const std::string& name);
// The one spelling of the reserved section `name` names (ASCII case ignored), or nullptr.
const char* ReservedSectionName(const std::string& name);

// Whether a text may become a job's name, that is a section of the profile store and a line of
// ALLFILE: it begins with a scheme and "://", holds no line feed, carriage return or NUL (any of
// them would break the line in two or cut it short), and is no reserved section. Every way of creating a job asks this
// before anything is stored; a refused text is "Error in URL formation".
bool IsJobName(const std::string& text);

}  // namespace qb
