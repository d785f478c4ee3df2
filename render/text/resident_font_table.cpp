// The 55 resident fonts: name, kind, data selector, symbol set or coverage
// class, exact flag.
#include "text/font_store.h"

namespace rm {

// Rows are filled in by position, so the column order must match ResidentFontRow. Names are padded
// with blanks to 16 characters, the length FindFont is given. The third column depends on the
// kind: kind 0 rows carry 0xFFF6 to 0xFFFF for ResidentBitmapBlock, the others a number below 46
// for ResidentFaceFile, with 44 not used by any row. In the Line Printer rows the fourth value
// follows from the end of the name, the number times 32 plus the letter's place in the alphabet:
// 8U gives 8 x 32 + 21 = 277, and 0N gives 14.
const ResidentFontRow ResidentFontTable[kResidentFontCount] = {
    {"Courier         ", 4, 11, 0, 0},      {"Courier       Bd", 4, 13, 0, 0},
    {"Courier       It", 4, 12, 0, 0},      {"Courier     BdIt", 4, 14, 0, 0},
    {"Arial           ", 2, 5, 2, 0},       {"Arial         Bd", 2, 7, 2, 0},
    {"Arial         It", 2, 6, 2, 0},       {"Arial       BdIt", 2, 8, 2, 0},
    {"TimesNewRmn     ", 2, 32, 2, 0},      {"TimesNewRmn   Bd", 2, 34, 2, 0},
    {"TimesNewRmn   It", 2, 33, 2, 0},      {"TimesNewRmn BdIt", 2, 35, 2, 0},
    {"Univers       Bd", 4, 38, 0, 0},      {"Univers   CdBdIt", 4, 43, 1, 0},
    {"Univers     BdIt", 4, 39, 0, 0},      {"Univers       Md", 4, 36, 0, 0},
    {"Univers     CdMd", 4, 40, 1, 0},      {"Univers   CdMdIt", 4, 41, 1, 0},
    {"Univers     MdIt", 4, 37, 0, 0},      {"Univers     CdBd", 4, 42, 1, 0},
    {"Wingdings       ", 2, 45, 18540, 1},  {"LetterGothic    ", 4, 19, 1, 0},
    {"LetterGothic  Bd", 4, 21, 1, 0},      {"LetterGothic  It", 4, 20, 1, 0},
    {"Albertus      Md", 4, 0, 1, 0},       {"Albertus      Xb", 4, 1, 1, 0},
    {"AntiqOlive      ", 4, 2, 1, 0},       {"AntiqOlive    Bd", 4, 4, 1, 0},
    {"AntiqOlive    It", 4, 3, 1, 0},       {"CG Omega        ", 4, 23, 1, 0},
    {"CG Omega      Bd", 4, 25, 1, 0},      {"CG Omega    BdIt", 4, 26, 1, 0},
    {"CG Omega      It", 4, 24, 1, 0},      {"CG Times        ", 4, 28, 0, 0},
    {"CG Times      Bd", 4, 30, 0, 0},      {"CG Times    BdIt", 4, 31, 0, 0},
    {"CG Times      It", 4, 29, 0, 0},      {"Clarendon   CdBd", 4, 9, 1, 0},
    {"Coronet         ", 4, 10, 1, 0},      {"Garamond Antiqua", 4, 15, 1, 0},
    {"Garamond     Hlb", 4, 17, 1, 0},      {"Garamond    Krsv", 4, 16, 1, 0},
    {"Garamond KrsvHlb", 4, 18, 1, 0},      {"Marigold        ", 4, 22, 1, 0},
    {"Symbol          ", 2, 27, 621, 1},    {"Line Printer  0N", 0, 0xFFFE, 14, 1},
    {"Line Printer 10U", 0, 0xFFFC, 341, 1}, {"Line Printer 11U", 0, 0xFFFB, 373, 1},
    {"Line Printer 12U", 0, 0xFFFA, 405, 1}, {"Line Printer  1U", 0, 0xFFFD, 53, 1},
    {"Line Printer  2N", 0, 0xFFF9, 78, 1},  {"Line Printer  5N", 0, 0xFFF8, 174, 1},
    {"Line Printer  6N", 0, 0xFFF7, 206, 1}, {"Line Printer  8U", 0, 0xFFFF, 277, 1},
    {"Line Printer  3R", 0, 0xFFF6, 114, 1},
};

}  // namespace rm
