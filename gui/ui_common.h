#pragma once
#include <cstdint>

#include <QString>

#include "engine/command_ids.h"
#include "resources/string_table.h"

// What every room of the desktop program shares: the command ids, the string table's names and
// the texts as Qt strings.
namespace qb {

// A string-table text as a QString.
inline QString Tr(uint32_t id) { return QString::fromStdString(LoadString(id)); }

// The two halves of a command's prompt string: the status-bar text and the tooltip.
inline QString PromptText(uint32_t id) { return Tr(id).section('\n', 0, 0); }
inline QString TooltipText(uint32_t id) {
    QString s = Tr(id);
    return s.contains('\n') ? s.section('\n', 1) : s;
}

}  // namespace qb
