#pragma once
#include <QString>

namespace qv {

// Font charset of the grid for the editor charset name (exact, case-sensitive table; an
// account item such as "SHIFTJI  (Japanese shift-JIS characters)" is matched by its text
// up to the first blank). Any other name, the empty one included, gives 0.
int GridFontCharset(const QString &charsetName);

// The grid options, read from the options key each time a frame is created, in this order.
struct TGridOptions {
    bool AutoSearch = false;
    bool RowAutoHeight = false;
    bool GroupFootersAlways = false;
    bool GridMode = true;              // false: every record is fetched at once
    bool ColumnAutoWidth = false;
    bool CellHints = false;
    bool RowSizing = true;
    bool EnterNextCell = false;
    bool TabNextCell = false;
    bool FocusFirstCellOnNewRecord = false;
    bool StandardGroupRows = true;
    bool UseCalendar = true;
    int FontCharset = 0;
    bool UseRowNumber = false;
    int IndicatorWidth = 20;
};
TGridOptions ReadGridOptions();

} // namespace qv
