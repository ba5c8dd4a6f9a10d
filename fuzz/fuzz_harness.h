// A fresh program for each fuzz input: scripted keys, the simulated adapter
// for the start-up's port test, and a simulated memory of its own on the bus
// of part_bus.h.
#pragma once

#include <cstdint>
#include <optional>

#include "control/control.h"
#include "fuzz_check.h"
#include "part_bus.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/scripted_console.h"

namespace pager::fuzz {

struct Rig {
    // A short write cycle keeps each F1 cheap; the ready poll still waits on
    // it. The part checks no AC limits: no target here reads its breaches, the
    // checks cost a quarter of each input, and the bus's timing is the same for
    // every one (fuzz_bus and the tests keep them).
    Rig()
        : memory(nullptr, EepromFaults{}, 20, nullptr), adapter(SimAdapterOptions{}, &memory),
          bus(memory) {
        reset_all();
        clear_pending_signal();
        set_console(&keys);
        set_ports(&adapter);
        set_bus(&bus);
    }
    ~Rig() {
        set_console(nullptr);
        set_ports(nullptr);
        set_bus(nullptr);
    }
    // Runs the program until the script runs out or it ends itself.
    std::optional<int> run() {
        try {
            pager_main();
        } catch (const ScriptEnd&) {
        } catch (const ProgramExit& e) {
            return e.status;
        }
        return std::nullopt;
    }
    ScriptedConsole keys;
    Eeprom93C66 memory;
    SimAdapter adapter;
    PartBus bus;
};

} // namespace pager::fuzz
