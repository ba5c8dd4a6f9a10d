// Value cycling: Space steps an SPF field to its next value in the field
// table's order, F5 and F6 step an address by one. Each writes the new text
// at the cursor and leaves the cursor on its field.
#include "control/control.h"
#include "image/fields.h"
#include "image/settings.h"
#include "platform/screen.h"
#include "ui/form_layout.h"
#include "ui/ui.h"

namespace pager {

namespace {

// The address of field list, or nullptr on a field that is not an address.
std::uint32_t* stepped_address() {
    const bool address =
        list >= 1 && list <= field_count && fields[std::size_t(list)].kind == Field::Kind::address;
    return address ? &address_field(list) : nullptr;
}

void show_stepped(std::uint32_t a) {
    stdprintf("%7lu", static_cast<unsigned long>(a));
}

} // namespace

void spf_value() {
    if (const char* text = step_choice(list)) stdputs(text);
    --list;
}

void value_inc() {
    if (std::uint32_t* a = stepped_address()) {
        if (*a < form::highest_address) ++*a;
        show_stepped(*a);
    }
    --list;
}

void value_dec() {
    if (std::uint32_t* a = stepped_address()) {
        if (*a > form::lowest_address) --*a;
        show_stepped(*a);
    }
    --list;
}

} // namespace pager
