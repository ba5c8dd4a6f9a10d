// A fresh program for each fuzz input: scripted keys, the simulated adapter
// and a simulated memory of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "control/control.h"
#include "fuzz_check.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/scripted_console.h"

namespace pager::fuzz {

struct Rig {
    // A short write cycle keeps each F1 cheap; the ready poll still waits on it.
    Rig() : memory(nullptr, EepromFaults{}, 20), adapter(SimAdapterOptions{}, &memory) {
        reset_all();
        clear_pending_signal();
        set_console(&keys);
        set_ports(&adapter);
    }
    ~Rig() {
        set_console(nullptr);
        set_ports(nullptr);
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
};

} // namespace pager::fuzz
