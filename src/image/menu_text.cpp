/*
 * Holds the menu texts as character literals and turns them at compile time into tables of 32-bit
 * cells. For each language rows_full checks the literal rows and menu_table copies them, so a row
 * that is too short or too long stops the build instead of reaching a pager. An edited text must
 * therefore keep exactly 16 characters, blanks included.
 */
#include "image/menu_text.h"

namespace pager {

// Rows 20 and 21 of every table are never sent; the 24-row tables end in two
// rows of NUL. The Cyrillic and Linguist rows are in the pager display's own
// character set: the letters stand for Cyrillic glyphs on the pager.
constexpr char english_rows[22][17] = {
    "    SET ALERT   ", "    SET TIME    ", "    SET ALARM   ", " TURN PAGER OFF ",
    "  SET CONTRAST  ", "   READ MODE    ", " INPUT GREETING ", " DELETE MESSAGES",
    "     LOCK  ?    ", "    DELETE  ?   ", "    UNLOCK  ?   ", "  PAGE-BY-PAGE  ",
    "     SLOW ?     ", "    MEDIUM ?    ", "     FAST ?     ", "    000000000000",
    "   PAGER OFF ?  ", "    MAIL DROP   ", "   TONE ONLY    ", "   MEMORY FULL  ",
    "5555555555555555", "6666666666666666",
};
// constinit demands that the table is ready before any code runs, so an object initialised from it
// in another source file does not depend on the order of start-up.
constinit const MenuTable<22> EnglishMessage = menu_table(english_rows);

// A row literal one character short would be padded with NUL unnoticed; the
// only NULs the pager expects are in the Spanish and Portuguese row 18.
template <std::size_t N>
constexpr bool rows_full(const char (&rows)[N][17], std::size_t nul_row, int nuls) {
    // The limit is 22 for the 24-row tables as well: their last two rows are all NUL on purpose
    // and would fail the check.
    for (std::size_t r = 0; r < 22; ++r) {
        int n = 0;
        // Column 16 is left out because it holds the literal's terminator, a NUL in every row.
        for (std::size_t c = 0; c < 16; ++c)
            n += rows[r][c] == 0;
        // A row typed with 15 characters has one NUL of padding in column 15, so n is 1 where 0 is
        // wanted and the assertion fails.
        if (n != (r == nul_row ? nuls : 0)) return false;
    }
    return true;
}
// No row has the number 99, so no row at all may contain a NUL.
static_assert(rows_full(english_rows, 99, 0));

// The position of a row is its meaning: put_menu_block sends row r to the eight words from 19 +
// 8r, so row 3 fills words 43 to 50. Keep the rows in the same order as the English ones.
constexpr char cyrillic_rows[24][17] = {
    "ustan. signal   ",
    "ustanowitx wremq",
    "ustan. budilxnik",
    "wykl"
    "\x60"
    "~itx       ",
    "ustan. kontrast ",
    "~tenie soob}    ",
    "wwod priwetstwiq",
    "udalitx soob}   ",
    "za}ititx soob}.?",
    "udalitx?        ",
    "snqtx za}itu?   ",
    "  postrani~no   ",
    "    medl ?      ",
    "    sredn ?     ",
    "    bystr ?     ",
    "    000000000000",
    "wykl"
    "\x60"
    "~itx ?     ",
    "po~towoe soob}. ",
    "tolxko ton      ",
    "   MEMORY FULL  ",
    "5555555555555555",
    "6666666666666666",
    {},
    {},
};
static_assert(rows_full(cyrillic_rows, 99, 0));
constinit const MenuTable<24> CyriMessage = menu_table(cyrillic_rows);

constexpr char linguist_rows[24][17] = {
    "lCTAH. ChbHAj   ",
    "lCTAHOBhTt BPEMw",
    "lCTAH. aldhjtHhK",
    "BsKjvohTt       ",
    "lCTAH. KOHTPACT ",
    "oTEHhE COOaq    ",
    "BBOd kPhBETCTBhw",
    "ldAjhTt COOaq   ",
    "gAqhThTt COOaq.?",
    "ldAjhTt ?       ",
    "CHwTt gAqhTl ?  ",
    "  kOCTPAHhoHO   ",
    "    MEdj ?      ",
    "    CPEdH ?     ",
    "    asCTP ?     ",
    "    000000000000",
    "BsKjvohTt ?     ",
    "kOoTOBOE COOaq. ",
    "TOjtKO TOH      ",
    "   MEMORY FULL  ",
    "5555555555555555",
    "6666666666666666",
    {},
    {},
};
static_assert(rows_full(linguist_rows, 99, 0));
constinit const MenuTable<24> LingMessage = menu_table(linguist_rows);

constexpr char spanish_rows[24][17] = {
    " ESCOGER ALERTA ",
    " AJUSTAR RELOJ  ",
    "PROGRAMAR ALARMA",
    "   APAGAR       ",
    "AJUSTE CONTRASTE",
    "  MODO LECTURA  ",
    " EDITAR SALUDO  ",
    "BORRAR MENSAJES ",
    "   "
    "\x60"
    "PROTEGER?   ",
    "    "
    "\x60"
    "BORRAR?    ",
    " "
    "\x60"
    "DESPROTEGER?  ",
    "LINEA POR LINEA ",
    "     LENTO      ",
    "     MEDIO      ",
    "     RAPIDO     ",
    "    000000000000",
    "    APAGAR ?    ",
    "BUZON DE CORREO ",
    " SOLO TONO"
    "\x00"
    "\x00"
    "    ",
    "   TONE ONLY    ",
    "5555555555555555",
    "6666666666666666",
    {},
    {},
};
// Row 18 is ten characters, two NULs and four blanks, which makes 16 cells.
static_assert(rows_full(spanish_rows, 18, 2));
constinit const MenuTable<24> SpanMessage = menu_table(spanish_rows);

constexpr char portuguese_rows[24][17] = {
    " AJUSTE ALERTA  ",
    " AJUSTE HORA    ",
    " AJUSTE ALARME  ",
    " DESLIGUE PAGER ",
    "AJUSTE CONTRASTE",
    "  MODA LEITURA  ",
    "ENTRECUMPRIMENTO",
    "SUPRIMA MENSAGEM",
    "TRAVE MENSAGEM? ",
    "    SUPRIMA?    ",
    "DESTRAVE MENSAG?",
    "  LINEA A LINEA ",
    "     LENTO      ",
    "     MED        ",
    "     RAPIDO     ",
    "    000000000000",
    " DESLIGUE PAGER ",
    "  CAIXA POSTAL  ",
    " TOM SOMENTE"
    "\x00"
    "   ",
    "   TONE ONLY    ",
    "5555555555555555",
    "6666666666666666",
    {},
    {},
};
// Here row 18 is twelve characters, one NUL and three blanks.
static_assert(rows_full(portuguese_rows, 18, 1));
constinit const MenuTable<24> PortMessage = menu_table(portuguese_rows);

} // namespace pager
