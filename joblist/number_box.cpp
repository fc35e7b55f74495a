/*
 * Turns the text of a number box into an integer in two checks, first that it is a number at all
 * and then that it lies in range; either failure leaves the output untouched and sends the user
 * back to the box.
 */
#include "joblist/number_box.h"

#include <QLineEdit>

#include "engine/prompt.h"
#include "gui/ui_common.h"

namespace qb {
namespace {

bool Refuse(QLineEdit* box, const std::string& text, Prompt& prompt) {
    prompt.ShowMessage(text, LoadString(IDS_APP_NAME));
    box->setFocus();
    box->selectAll();
    return false;
}

std::string RangeText(long long lo, long long hi) {
    return FormatString(LoadString(IDS_INTEGER_RANGE), {std::to_string(lo), std::to_string(hi)});
}

}  // namespace

bool TakeUnsigned(QLineEdit* box, uint32_t lo, uint32_t hi, uint32_t& out, Prompt& prompt) {
    const QString text = box->text().trimmed();
    // A leading sign is refused here, so "+5" counts as no number although toULongLong could read
    // it.
    bool ok = !text.isEmpty() && !text.startsWith('-') && !text.startsWith('+');
    qulonglong v = ok ? text.toULongLong(&ok) : 0;
    if (!ok || v > 0xFFFFFFFFull) return Refuse(box, LoadString(IDS_POSITIVE_INTEGER), prompt);
    if (v < lo || v > hi) return Refuse(box, RangeText(lo, hi), prompt);
    out = static_cast<uint32_t>(v);
    return true;
}

bool TakeSigned(QLineEdit* box, int32_t lo, int32_t hi, int32_t& out, Prompt& prompt) {
    bool ok = false;
    int v = box->text().trimmed().toInt(&ok);
    if (!ok) return Refuse(box, LoadString(IDS_ENTER_INTEGER), prompt);
    if (v < lo || v > hi) return Refuse(box, RangeText(lo, hi), prompt);
    out = v;
    return true;
}

}  // namespace qb
