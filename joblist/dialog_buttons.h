#pragma once
#include <cstdint>

#include "gui/ui_common.h"

class QDialog;
class QDialogButtonBox;

namespace qb {

// The OK and Cancel buttons of a job dialog, labelled from the string table and wired to the
// dialog's accept and reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, uint32_t okId = IDS_OK, uint32_t cancelId = IDS_CANCEL);

}  // namespace qb
