// Arbitrary text read as a Motorola S-record image: no crash, and whatever is
// taken comes back the same through every writer.
#include <cstddef>
#include <cstdint>

#include "image_file_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pager::fuzz::image_file_round_trip(data, size, pager::image_file::Format::srec);
    return 0;
}
