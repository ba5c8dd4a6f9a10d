#include "control/control.h"

#include <functional>

#include "image/image.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace pager {

std::int8_t port = 0;
std::int8_t port1 = 0;
std::int8_t port2 = 0;
bool read_at_start = false;

namespace {
void warning_screen() {
    window(1, 1, 80, 25);
    clrscr();
    const std::string stars(60, '*');
    gotoxy(12, 4);
    stdputs(stars);
    gotoxy(12, 6);
    stdputs(stars);
    gotoxy(10, 11);
    stdputs("Warning:");
    gotoxy(10, 13);
    stdputs("      Please connect the Quorvex and Computer parallel Port ! ");
    gotoxy(10, 15);
    stdputs("      Please try again !!!");
    gotoxy(1, 23);
    program_end(0);
}
} // namespace

std::uint16_t find_adapter(std::span<const std::uint16_t> bases) {
    // Data and control registers of 0x378 and the data register of 0x3BC to
    // 0; a bidirectional port at 0x378 then drives its data lines.
    outport(0x378, 0);
    outport(0x379, 0);
    outport(0x3BC, 0);
    for (std::uint16_t base : bases) {
        // A data register at this base gives 0x55 back. port is signed, but 0x55 is 85 and fits; a
        // read of 0xFF becomes -1 and the base is passed over.
        outport(base, 0x0055);
        port = std::int8_t(inport(base) & 0xFF);
        if (port != 0x55) continue; // nothing answers at this base
        outportb(base, std::uint8_t(inportb(base) & ~line::LOOP));
        port1 = std::int8_t(inportb(std::uint16_t(base + 1)) & status::LOOP_IN);
        outportb(base, std::uint8_t(inportb(base) | line::LOOP));
        port2 = std::int8_t(inportb(std::uint16_t(base + 1)) & status::LOOP_IN);
        // The sense bit has to follow the drive, low and then high; a bit stuck at either level
        // fails one half of the test.
        if (port1 == 0 && port2 != 0) {
            lptdata = base;
            return base;
        }
    }
    return 0;
}

void port_detect(std::span<const std::uint16_t> bases) {
    if (!find_adapter(bases)) warning_screen();
}

void preset_lines() {
    lptstat = std::uint16_t(lptdata + 1);
    lower_line(line::CS);
    lower_line(line::DI);
    lower_line(line::SK);
    clear_port();
}

namespace {
[[noreturn]] void start_form() {
    preset_lines();
    mainwindows();
    // The form starts from its defaults, so an F1 first would overwrite the
    // pager's settings with them; asked, it shows the pager's first.
    if (read_at_start) read_English();
    process();
}
} // namespace

void pager_main(std::span<const std::uint16_t> bases) {
    port_detect(bases);
    start_form();
}

namespace {
FormEnd form_until_end(const std::function<bool()>& detection) {
    FormEnd end;
    try {
        end.adapter_found = detection();
        if (!end.adapter_found) warning_screen();
        start_form();
    } catch (const ProgramExit& e) {
        end.status = e.status;
        end.message = e.message;
    }
    return end;
}
} // namespace

FormEnd run_form(std::span<const std::uint16_t> bases) {
    return form_until_end([bases] { return find_adapter(bases) != 0; });
}

FormEnd run_form_detected(bool found) {
    return form_until_end([found] { return found; });
}

void reset_all() {
    reset_control();
    reset_settings();
    reset_image();
    reset_link();
    reset_ui();
    screen().reset();
}

} // namespace pager
