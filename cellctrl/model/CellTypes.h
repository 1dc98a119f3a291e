#pragma once
// Codes of the cell surface. The numbers are the ones stored in templates and passed by the
// editor and the designer, so they must not change.

namespace cellctrl {

// Font style bits (SetCellFontStyle).
enum FontStyleBit { FontBold = 2, FontItalic = 4, FontUnderline = 8 };
constexpr int FontStyleMask = FontBold | FontItalic | FontUnderline;

// Alignment bits (SetCellAlign): one horizontal and one vertical part.
enum AlignBit {
    AlignLeft = 1, AlignRight = 2, AlignHCenter = 4,
    AlignTop = 8, AlignBottom = 16, AlignVCenter = 32
};
constexpr int AlignHorizontalMask = AlignLeft | AlignRight | AlignHCenter;   // 7
constexpr int AlignVerticalMask = AlignTop | AlignBottom | AlignVCenter;     // 0x38

// Text style (SetCellTextStyle).
enum TextStyle { TextNormal = 0, TextWrap = 2 };

// Line codes (SetCellBorder, SetRangeBorder): 0 means no line was ever set, 1 "无线" is an
// explicit "no line", 2..12 the drawn styles from "细线" to "粗点点划线".
enum LineCode {
    LineUnset = 0, LineNone = 1, LineThin = 2, LineMedium = 3, LineThick = 4, LineDash = 5,
    LineDot = 6, LineDashDot = 7, LineDashDotDot = 8, LineThickDash = 9, LineThickDot = 10,
    LineThickDashDot = 11, LineThickDashDotDot = 12
};
constexpr int LineCodeMax = 12;

// Cell sides (SetCellBorder); the two diagonals are set through SetRangeBorder kinds 6 and 7.
enum BorderSide { SideLeft = 0, SideTop = 1, SideRight = 2, SideBottom = 3, SideDiagDown = 4, SideDiagUp = 5 };
constexpr int BorderSideCount = 6;

// Range line kinds (ClearRangeBorder, SetRangeBorder).
enum RangeLineKind {
    LinesAll = 0, LinesOuter = 1, LinesLeft = 2, LinesRight = 3, LinesTop = 4, LinesBottom = 5,
    LinesDiagDown = 6, LinesDiagUp = 7
};

// Input mode (SetCellInputMode). 0 is "never set" and behaves as editable.
enum InputMode { InputDefault = 0, InputEditable = 1, InputLocked = 5 };

// Number kinds (SetCellNumType).
enum NumType {
    NumGeneral = 0, NumNumber = 1, NumCurrency = 2, NumDate = 3, NumTime = 4, NumPercent = 5,
    NumScientific = 6, NumText = 7
};
constexpr int NumTypeMax = 7;

// Thousands separator (SetCellSeparator): 0 never set, 1 off, 2 on.
enum Separator { SeparatorUnset = 0, SeparatorOff = 1, SeparatorOn = 2 };

// ClearSelectedCells codes (bits).
enum ClearCode { ClearContent = 1, ClearFormula = 2, ClearHyperlink = 4, ClearFormat = 8, ClearAll = 32 };

// Defined name kinds (GetNameInfo).
enum NameKind { NameCell = 2, NameRange = 3 };

// Special cell kinds.
enum CellKind { KindNormal = 0, KindDropDown = 1, KindButton = 2 };

// SetDropCell styles: 2 lets the user type text that is not in the list.
enum DropStyle { DropListOnly = 0, DropEditable = 2 };

// Limits that also bound what a workbook file may claim.
constexpr int MaxCols = 16384;           // counts include header column 0
constexpr int MaxRows = 1048576;         // counts include header row 0
constexpr int MaxSheets = 1024;
constexpr int MaxPaletteSize = 65536;
constexpr int MaxFontSize = 4096;
// What the model accepts is what a workbook file may hold, so everything saved loads again.
constexpr int MaxTextLength = 1 << 24;          // characters in one text
constexpr int MaxPictureBytes = 64 << 20;       // bytes of one picture
constexpr long long MaxStoredCells = 1LL << 22; // stored cells of one workbook
constexpr int MaxLabelLength = 1024;            // sheet label
constexpr int MaxFontNameLength = 256;
constexpr int MaxNameLength = 255;              // defined name
// Zoom of a sheet (SetScale): down to the smallest entry of the designer's zoom box.
constexpr double MinZoom = 0.01;
constexpr double MaxZoom = 10.0;

} // namespace cellctrl
