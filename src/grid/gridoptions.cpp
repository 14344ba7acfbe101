/*
 * Turns an editor charset name into a font charset number through a fixed table, and builds the
 * grid options from the stored option values. ReadGridOptions copies each option's stored or
 * default value into a TGridOptions. Two fields also depend on formppal: GridMode is forced off
 * when its DSSH is set, and the charset comes from its edCharset.
 */
#include "gridoptions.h"

#include "common/iformppal.h"
#include "common/options.h"

#include <QList>
#include <QPair>

namespace qv {

// --- charset table -------------------------------------------------------------------------

int GridFontCharset(const QString &charsetName)
{
    // The table is searched in order with exact, case-sensitive comparison. "Central Europe" is
    // the only name with a blank, so it has to match whole in the first loop.
    static const QList<QPair<QString, int>> table = {
        {QStringLiteral("Default"), 1},       {QStringLiteral("Western"), 0},     {QStringLiteral("Russian"), 204},
        {QStringLiteral("Hebrew"), 177},      {QStringLiteral("Arabic"), 178},    {QStringLiteral("Greek"), 161},
        {QStringLiteral("Turkish"), 162},     {QStringLiteral("Baltic"), 186},    {QStringLiteral("Central Europe"), 238},
        {QStringLiteral("Vietnamese"), 163},  {QStringLiteral("JOHAB"), 130},     {QStringLiteral("THAI"), 222},
        {QStringLiteral("GB2312"), 134},      {QStringLiteral("CHINESEBIG5"), 136}, {QStringLiteral("SHIFTJI"), 128},
        {QStringLiteral("HANGEUL"), 129},     {QStringLiteral("MAC"), 77},        {QStringLiteral("OEM"), 255},
        {QStringLiteral("Symbol"), 2}};
    for (const auto &entry : table) {
        if (entry.first == charsetName)
            return entry.second;
    }
    // an account list item: the key is its text up to the first blank ("Central Europe" is
    // matched whole above)
    const qsizetype blank = charsetName.indexOf(QLatin1Char(' '));
    // The blank must come after the first character, so a name that starts with a blank never
    // gives an empty key. For example, "SHIFTJI  (Japanese shift-JIS characters)" gives the key
    // "SHIFTJI" and so 128.
    if (blank > 0) {
        const QString key = charsetName.left(blank);
        for (const auto &entry : table) {
            if (entry.first == key)
                return entry.second;
        }
    }
    // Unknown names, and names whose text before the first blank is unknown, fall through to 0.
    return 0;
}

// --- options -------------------------------------------------------------------------------

TGridOptions ReadGridOptions()
{
    TGridOptions o;
    o.AutoSearch = opt::AutoSearch.readOrDefault();
    o.RowAutoHeight = opt::RowAutoHeight.readOrDefault();
    o.GroupFootersAlways = opt::GroupFooters.readOrDefault();
    // With no formppal, ssh is false and GridMode follows the option alone.
    const bool ssh = formppal && formppal->DSSH;
    // GridMode is the inverse of FetchAllRecordsGrid, except that ssh forces false whatever the
    // option says.
    o.GridMode = ssh ? false : !opt::FetchAllRecordsGrid.readOrDefault();
    o.ColumnAutoWidth = opt::ColumnAutoWidth.readOrDefault();
    o.CellHints = opt::CellHints.readOrDefault();
    o.RowSizing = opt::RowSizing.readOrDefault();
    o.EnterNextCell = opt::NextCellOnPressingEnter.readOrDefault();
    o.TabNextCell = opt::NextCellOnPressingTab.readOrDefault();
    o.FocusFirstCellOnNewRecord = opt::FocusFirtsCellOnNewRecord.readOrDefault();
    o.StandardGroupRows = opt::GroupRowStyle.readOrDefault();
    o.UseCalendar = opt::UserCalendarEditorGrid.readOrDefault();
    // A null formppal passes an empty name, which gives 0.
    o.FontCharset = GridFontCharset(formppal ? formppal->edCharset : QString());
    o.UseRowNumber = opt::RowNumber.readOrDefault();
    if (o.UseRowNumber) {
        // a text that is no number falls back to the default instead of stopping the frame
        bool ok = false;
        const int width = opt::RowSize.readOrDefault().trimmed().toInt(&ok);
        // For example, " 25 " trims to 25, while "abc", "0" or "-5" give 20. When UseRowNumber is
        // off, IndicatorWidth keeps the struct's default of 20.
        o.IndicatorWidth = ok && width > 0 ? width : 20;
    }
    return o;
}

} // namespace qv
