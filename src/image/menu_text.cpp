#include "image/menu_text.h"

namespace pager {

// Rows 20 and 21 of every table are never sent; the 24-row tables end in two
// rows of NUL.
constexpr char english_rows[22][17] = {
    "    SET ALERT   ", "    SET TIME    ", "    SET ALARM   ", " TURN PAGER OFF ",
    "  SET CONTRAST  ", "   READ MODE    ", " INPUT GREETING ", " DELETE MESSAGES",
    "     LOCK  ?    ", "    DELETE  ?   ", "    UNLOCK  ?   ", "  PAGE-BY-PAGE  ",
    "     SLOW ?     ", "    MEDIUM ?    ", "     FAST ?     ", "    000000000000",
    "   PAGER OFF ?  ", "    MAIL DROP   ", "   TONE ONLY    ", "   MEMORY FULL  ",
    "5555555555555555", "6666666666666666",
};
constinit const MenuTable<22> EnglishMessage = menu_table(english_rows);

// The four other languages come with the image layout.
constinit const MenuTable<24> CyriMessage{};
constinit const MenuTable<24> LingMessage{};
constinit const MenuTable<24> SpanMessage{};
constinit const MenuTable<24> PortMessage{};

} // namespace pager
