// Program control: start-up with adapter detection, the main loop over the
// form's fields and the key dispatcher.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "hw/hardware.h"

namespace pager {

extern std::int8_t port;   // data register read back in the echo test
extern std::int8_t port1;  // loopback sense with the drive low
extern std::int8_t port2;  // loopback sense with the drive high
extern std::int16_t list;  // field with the cursor, 1 to 15
extern std::int16_t key1;  // first code of the last key
extern std::int16_t key2;  // scan code of a key without an ASCII code
extern std::int16_t loop1; // digit places of an address

// The bases probed for the adapter, in order.
constexpr std::array<std::uint16_t, 3> port_bases = hw::standard_bases;

// Detection's loop over `bases`: port_bases, or the one port the user named
// on the command line (a PCIe card may sit at any base). The preset writes at
// 0x378, 0x379 and 0x3BC stay as they are either way. The base where the
// adapter answers goes into lptdata and is returned; 0 when none does.
std::uint16_t find_adapter(std::span<const std::uint16_t> bases = port_bases);
// find_adapter, then the warning screen, which ends the run, if it found none.
void port_detect(std::span<const std::uint16_t> bases = port_bases);
// After the adapter was found at lptdata: its status register noted, CS, DI
// and SK brought low and the port cleared, before the pager is powered.
void preset_lines();
// Start-up: detection, lines low, the form, then the main loop (never returns).
[[noreturn]] void pager_main(std::span<const std::uint16_t> bases = port_bases);

// How a run of the form ended: the program's exit status, and whether
// detection found the adapter (no: the warning screen ended it).
struct FormEnd {
    int status = 0;
    bool adapter_found = false;
    std::string message; // a line for stderr once the screen is gone, or empty
};
// pager_main until the program ends.
FormEnd run_form(std::span<const std::uint16_t> bases = port_bases);
// The same once detection has run (before the screen started): the warning
// screen when it found no adapter, else the form until the program ends.
FormEnd run_form_detected(bool found);
[[noreturn]] void process();
void judgekey();

// The form reads the pager (F4, its message and key wait included) before
// the first key: --read-at-start, or read-at-start = yes in the config file.
extern bool read_at_start;

void reset_control();
// Every global of the program back to its start value, for a fresh run.
void reset_all();

} // namespace pager
