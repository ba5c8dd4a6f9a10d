// The form: painted once at start-up; afterwards only the value positions and
// the status line change.
#include <string>

#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

namespace {
constexpr char rule = char(0xCD); // CP437 double horizontal line

// A form row: the text from its column, blanks after it up to the row's length.
std::string row(int col, const std::string& text, std::size_t length) {
    // Columns count from 1, and length includes the indent: column 29 with 18 characters of text
    // gives 28 + 18 = 46 cells, then 30 blanks up to 76. Longer text is not cut.
    std::string s(std::size_t(col - 1), ' ');
    s += text;
    if (s.size() < length) s.resize(length, ' ');
    return s;
}

const std::string line_end = "\n\r";
} // namespace

void mainwindows() {
    clrscr();
    window(1, 1, 80, 25);
    std::string top;
    top += row(10, "TK3390A/TK3390B  Address codeword EEPROM Programmer   Ver2.08", 70) + line_end;
    top += line_end;
    top += row(28, "Address Identify", 43) + line_end;
    top += line_end;
    // The values in these rows are samples, and each label's length must bring its value to the
    // column in form::field. Here 27 characters from column 2 put the 0 at column 29, on row 5.
    top += row(2, "(a) Address A (personal) : 0        (b)Address B (maildrop): 0", 76) + line_end;
    top += row(2, "(c) Address C (maildrop) : 0        (d)Address D (maildrop): 0", 76) + line_end;
    top += row(2, "(e) Address E (groupcall): 0", 76) + line_end;
    top += row(29, "Description of SPF", 76) + line_end;
    top += line_end;
    top += row(8, "(f) Baud Rate      : 1200         (g) Antenna Set    : 0", 74) + line_end;
    top += row(8, "(h) Signal Polarity: Positive     (i) Pager Language : English", 74) + line_end;
    // The longer lockout label moves its value to column 66, not 63.
    top += row(8, "(j) Date Format    : MM-DD-YY     (l) Sequential lockout: 0", 74) + line_end;
    top += row(8, "(m) Call type      : ALPHANUMERIC", 74) + line_end;
    top += row(8, "(n) Unread alert   : Enable", 74) + line_end;
    top += row(8, "(o) OTA function   : Disable", 78) + line_end;
    top += row(8, "(p) Greeting word  :", 74) + line_end;
    top += line_end; // row 17 stays blank
    cputs(top);

    window(1, 1, 80, 25);
    gotoxy(1, form::status_rule_row);
    // 35 + 6 + 38 makes 79 cells, as wide as the lower rule.
    cputs(std::string(35, rule));
    textcolor(12);
    cputs("STATUS");
    // Back to colour 7, so that only the word STATUS is in 12.
    textcolor(7);
    cputs(std::string(38, rule) + line_end);

    gotoxy(1, form::keys_rule_row);
    cputs(std::string(79, rule) + line_end);
    cputs(
        row(2, "SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit", 76) +
        line_end);
    cputs(row(2, "TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec", 80));

    // Comes last because it writes current values over the samples; a choice without a name keeps
    // the text painted above.
    display_back();
}

} // namespace pager
