#include "image/image.h"

namespace pager {

std::array<std::uint32_t, 256> eeprom{};

void reset_image() { eeprom.fill(0); }

// Not built yet: the write and read operations come with the image layout.
std::int16_t write_English() { return 2; }
std::int16_t read_English() { return 2; }

} // namespace pager
