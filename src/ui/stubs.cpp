// Operations of the form that are not built yet; each leaves list as the key
// dispatcher expects of it.
#include "control/control.h"
#include "ui/ui.h"

namespace pager {

std::array<std::array<std::int16_t, 7>, 5> value{};
std::array<std::int16_t, 5> keysort{};

void reset_ui() {
    for (auto& row : value) row.fill(0);
    keysort.fill(0);
}

void display_back() {}
void spf_value() { --list; }
void value_inc() { --list; }
void value_dec() { --list; }
void number_input(std::int16_t, std::int16_t) {}
int calc() { return 0; }
void input_error() {}
void getline(std::int16_t, std::uint8_t*) {}
void eeprom_1() {}
void ConnectIndecate() {}
void ExecuteStep() {}
void OperateWay() {}
void NoteOption() {}
void ErrorIndicate() {}

} // namespace pager
