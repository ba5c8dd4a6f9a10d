// The help guide behind F2: a menu of five topics, one page per topic. When
// it ends the form is back as it stood before F2, so every field shows the
// value the next F1 writes (a repaint from the display's rules would show
// the lockout of the last read, not the one chosen since).
#include "platform/console.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace pager {

namespace {

struct PageLine {
    int col, row;
    const char* text;
};

// Each line through standard output at its own position; the line end after
// it does not move the next line, which has its own cursor move.
template <std::size_t N> void show_page(const PageLine (&lines)[N]) {
    for (const PageLine& l : lines) {
        gotoxy(l.col, l.row);
        stdputs(l.text);
        stdputs("\r\n");
    }
}

} // namespace

void ConnectIndecate() {
    static const PageLine lines[] = {
        {8, 5, "  When accept peripheral interface adapter, include a piece "},
        {5, 6, "  of floppy disk, a peripheral box of writting code with 1  "},
        {5, 7, "  metre wire that there are two edge joint, which one is Db-25"},
        {5, 8, "  connect it on LPT of computer, the other is Db-6 header that "},
        {5, 9, "  will be connected TK-4460M pager,while writting code to pager"},
        {8, 11, "  Insert the attach floppy disk to computer, copy the file of disk"},
        {5, 12, "  to hard disk; execute TK-4460M.EXE,if connection is right,it will "},
        {5, 13, "  enter into Quorvex Window."},
    };
    show_page(lines);
}

void ExecuteStep() {
    static const PageLine lines[] = {
        {8, 10, "  Insert the attach floppy disk to computer, copy the file of disk"},
        {5, 11, "  to hard disk; execute TK-4460M.EXE,if connection is right,it will "},
        {5, 12, "  enter into Quorvex Window."},
    };
    show_page(lines);
}

void OperateWay() {
    static const PageLine lines[] = {
        {8, 10, "  Address--input any digit from 8-2097151 for Address, Input '0' it means "},
        {17, 11, "  that corresponding address is disable,"},
        {5, 12, "  enter into Quorvex Window."},
    };
    show_page(lines);
}

void NoteOption() {}    // an empty page
void ErrorIndicate() {} // an empty page

void eeprom_1() {
    const Screen form = screen();
    clrscr();
    gotoxy(8, 2);
    cputs("       Welcom to read our QUORVEX Guide     \n\n\r"
          "       So that we can serve you better, Thanks !!!\n\n\r"
          "                        CONTENT\n\n\r"
          "  1 : Connect Quorvex with Computer.\n\r"
          "  2 : Enter to display window\n\r"
          "  3 : Operation Way\n\r"
          "  4 : Note \n\r"
          "  5 : Error Message \n\r"
          "    \n\n\r");
    gotoxy(1, 15);
    stdputs("Please input selection[ ]");
    gotoxy(24, 15);

    const int k = getch();
    if (k >= '1' && k <= '5') {
        stdprintf("%c", k);
        clrscr();
        switch (k) {
        case '1':
            ConnectIndecate();
            break;
        case '2':
            ExecuteStep();
            break;
        case '3':
            OperateWay();
            break;
        case '4':
            NoteOption();
            break;
        default:
            ErrorIndicate();
            break;
        }
    }
    getch(); // any key ends the guide; its code is discarded

    screen().restore(form); // the form and its values, for the rest of the run
}

} // namespace pager
