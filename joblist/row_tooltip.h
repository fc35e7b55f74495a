#pragma once
#include <QString>
#include <QStringList>

namespace qb {

// One column's run in the row tooltip: its header (at most 18 characters), dots up to 80
// characters and its cell text cut to 78 - length(header) characters.
QStringList RowTooltipRuns(const QStringList& headers, const QStringList& cells);

// The tooltip text of one row: every run followed by a blank, cut to 1279 characters.
QString BuildRowTooltip(const QStringList& headers, const QStringList& cells);

// The same text as it is shown: the old tip was 80 pixels wide and wrapped at every blank, so
// each run stood on a line of its own; here the lines are made directly.
QString RowTooltipLines(const QStringList& headers, const QStringList& cells);

}  // namespace qb
