/*
 * Formats a table row as dotted "header....value" runs for a tooltip, joined by blanks or by line
 * breaks.
 */
#include "joblist/row_tooltip.h"

namespace qb {

QStringList RowTooltipRuns(const QStringList& headers, const QStringList& cells) {
    QStringList runs;
    for (int k = 0; k < headers.size(); ++k) {
        const QString& h = headers[k];
        // A row with fewer cells than headers gets empty values, not an index past the end.
        QString v = k < cells.size() ? cells[k] : QString();
        int keep = 78 - static_cast<int>(h.size());
        v = v.left(keep < 0 ? 0 : keep);
        QString run = h.left(18);
        // A cut value still keeps two dots before it: a 4-character header leaves 74 for the
        // value, and 80 - 4 - 74 = 2.
        int dots = 80 - static_cast<int>(h.size()) - static_cast<int>(v.size());
        if (dots > 0) run += QString(dots, '.');
        run += v;
        runs << run;
    }
    return runs;
}

QString BuildRowTooltip(const QStringList& headers, const QStringList& cells) {
    QString text;
    for (const auto& run : RowTooltipRuns(headers, cells)) text += run + ' ';
    return text.left(1279);
}

QString RowTooltipLines(const QStringList& headers, const QStringList& cells) {
    return RowTooltipRuns(headers, cells).join('\n').left(1279);
}

}  // namespace qb
