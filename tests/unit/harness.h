// A fresh program per test: every global at its start value, the scripted
// console for keys, waits and bells, and the simulated adapter on the port.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "control/control.h"
#include "image/fields.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "sim/sim_adapter.h"
#include "support/scripted_console.h"
#include "ui/form_layout.h"

namespace pager::test {

// How a scripted run ended.
struct RunEnd {
    bool script_ran_out = false;
    std::optional<int> exit_status; // set when the program ended itself
    std::string message;            // the line it leaves for stderr, if any
};

// Runs `body` until the program ends or the key script runs out.
template <class F> RunEnd run_until_end(F&& body) {
    RunEnd end;
    try {
        body();
    } catch (const ScriptEnd&) {
        end.script_ran_out = true;
    } catch (const ProgramExit& e) {
        end.exit_status = e.status;
        end.message = e.message;
    }
    return end;
}

// A readable, stable gtest name for a case run at one port base: "base_0x378".
template <class Info> std::string base_case_name(const Info& info) {
    char name[16];
    std::snprintf(name, sizeof name, "base_0x%X", unsigned(info.param));
    return name;
}

// The field whose value position holds the cursor; 0 for none.
inline int field_at_cursor() {
    for (int f = 1; f <= field_count; ++f)
        if (form::field[std::size_t(f)].col == screen().cursor_col() &&
            form::field[std::size_t(f)].row == screen().cursor_row())
            return f;
    return 0;
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        clear_pending_signal();
        set_console(&keys);
    }
    void TearDown() override {
        set_console(nullptr);
        set_ports(nullptr);
    }
    // Installs a simulated adapter; call before run().
    SimAdapter& adapter(SimAdapterOptions o = {}) {
        sim.emplace(o);
        set_ports(&*sim);
        return *sim;
    }
    RunEnd run() {
        if (!sim) adapter();
        return run_until_end([] { pager_main(); });
    }
    std::string row(int r) const { return screen().row_text(r); }
    // The text from (col,row) on, `len` cells.
    std::string text_at(int col, int r, std::size_t len) const {
        return screen().row_text(r).substr(std::size_t(col - 1), len);
    }

    ScriptedConsole keys;
    std::optional<SimAdapter> sim;
};

} // namespace pager::test
