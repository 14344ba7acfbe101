#pragma once

namespace qv {

// Appearance settings of the query builder.
enum class TacLinkPainter { Access, MSSQL, Simple };
enum class TacListStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum class TacBkImageDarkness { bgidWhite, bgidLight, bgidDark };
enum class TacBorderStyle { qbbs3D, qbbsFlat, qbbsUltraFlat, qbbsNone };

} // namespace qv
