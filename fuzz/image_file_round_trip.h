// The round trip of an image file: whatever a reader takes, written again in
// every format, byte order and record size and read back, is the same 512
// memory bytes. A refusal is one line naming a line the file has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "image/image_file.h"

namespace pager::fuzz {

// The input with each record's length byte and checksum made right, so that
// mutated records get past those checks to the addresses, gaps, overlaps
// and the marker.
inline std::string with_records_repaired(std::string_view file, image_file::Format format) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto value = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    const bool ihex = format == image_file::Format::ihex;
    const std::size_t skip = ihex ? 1 : 2, least = ihex ? 5 : 2;
    std::string out;
    std::size_t pos = 0;
    while (pos <= file.size()) {
        std::size_t end = file.find('\n', pos);
        if (end == std::string_view::npos) end = file.size();
        std::string line(file.substr(pos, end - pos));
        std::size_t stop = line.size();
        while (stop > skip && value(line[stop - 1]) < 0)
            --stop; // a CR or blanks after the record stay
        std::size_t n = stop > skip ? (stop - skip) / 2 : 0;
        bool hex = n >= least && (stop - skip) % 2 == 0;
        for (std::size_t i = skip; hex && i < stop; ++i)
            hex = value(line[i]) >= 0;
        if (hex) {
            auto put = [&](std::size_t k, unsigned v) {
                line[skip + 2 * k] = digits[(v >> 4) & 15];
                line[skip + 2 * k + 1] = digits[v & 15];
            };
            put(0, unsigned(ihex ? n - 5 : n - 1));
            unsigned sum = 0;
            for (std::size_t k = 0; k + 1 < n; ++k)
                sum += unsigned(value(line[skip + 2 * k]) << 4 | value(line[skip + 2 * k + 1]));
            put(n - 1, ihex ? 0x100 - (sum & 0xFF) : ~sum);
        }
        out += line;
        if (end < file.size()) out += '\n';
        pos = end + 1;
    }
    return out;
}

inline void round_trip_one(std::string_view file, image_file::Format format) {
    using namespace image_file;
    const Decoded d = decode(file, format);
    if (!d.error.empty()) {
        FUZZ_CHECK(d.error.find('\n') == std::string::npos);
        FUZZ_CHECK(d.line <= std::size_t(std::count(file.begin(), file.end(), '\n')) + 1);
        return;
    }
    // The marker was looked for: the memory holds it, or the file did not.
    const bool marked = d.memory[24] == 0xA5 && d.memory[25] == 0x5A;
    FUZZ_CHECK(marked == (d.order_from == OrderFrom::marker));

    // Record sizes as programmers write them, and one the input picks.
    const int sizes[] = {16, 32, 1 + int(file.size() % 32)};
    for (Format out : {Format::bin, Format::ihex, Format::srec})
        for (ByteOrder order : {ByteOrder::le, ByteOrder::be})
            for (int n : sizes) {
                const std::string written = encode(d.memory, out, order, n);
                const Decoded forced = decode(written, out, order);
                FUZZ_CHECK(forced.error.empty());
                FUZZ_CHECK(forced.memory == d.memory);
                FUZZ_CHECK(forced.notes.empty());
                // Read as the commands do, by the marker: the order it was
                // written in where the marker is, else low byte first.
                const Decoded found = decode(written, out);
                FUZZ_CHECK(found.error.empty());
                if (marked || order == ByteOrder::le) {
                    FUZZ_CHECK(found.memory == d.memory);
                    FUZZ_CHECK(found.order == order);
                } else {
                    FUZZ_CHECK(found.order_from == OrderFrom::no_marker);
                    FUZZ_CHECK(found.memory == decode(written, out, ByteOrder::le).memory);
                }
                if (out == Format::bin) break; // no records
            }
}

inline void image_file_round_trip(const std::uint8_t* data, std::size_t size,
                                  image_file::Format format) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    round_trip_one(file, format);
    round_trip_one(with_records_repaired(file, format), format);
}

} // namespace pager::fuzz
