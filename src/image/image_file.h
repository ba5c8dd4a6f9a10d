// Image files of other programmers: the pager's 512 memory bytes in or out of
// a raw image (either byte order), an Intel HEX file or a Motorola S-record
// file. Bytes in, bytes out: the commands read and write the files.
//
// The memory bytes: word n at offsets 2n and 2n + 1, low byte first (the
// memory file's format). A file's bytes are the memory bytes in its own
// byte order; HEX and S-record addresses are byte addresses 0 to 511 of the
// file's bytes. The order is told by the marker word 12: 0x5AA5 read low
// byte first is a little-endian image, 0xA55A a big-endian one (a CH341A or
// TL866 dump of the x16 part taken high byte first).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hw/hardware.h"

namespace pager::image_file {

using Bytes = std::array<std::uint8_t, hw::bytes>;

enum class Format { bin, ihex, srec };
enum class ByteOrder { le, be };
// How the order of a file was settled.
enum class OrderFrom {
    marker,    // word 12 held the marker in that order
    forced,    // given by the caller (--byte-order)
    no_marker, // word 12 is neither: taken little-endian, as the memory file
};

// By the file name's extension, in any case: .hex .ihex .ihx Intel HEX;
// .srec .s19 .s28 .s37 .mot S-record; anything else raw.
Format format_of_name(std::string_view path);
// "bin", "ihex", "srec" / "le", "be"; nothing for any other name.
std::optional<Format> format_named(std::string_view name);
std::optional<ByteOrder> byte_order_named(std::string_view name);
const char* name_of(Format format);
const char* name_of(ByteOrder order);

struct Decoded {
    Bytes memory{};
    ByteOrder order = ByteOrder::le; // the order the file held
    OrderFrom order_from = OrderFrom::no_marker;
    // Said on stderr, one line each: bytes the file does not give (taken as
    // erased), a big-endian image found by its marker.
    std::vector<std::string> notes;
    // A refused file: the line of the file (0 when the fault is the whole
    // file's) and "problem; fix".
    std::size_t line = 0;
    std::string error;
};

// Reads a file's contents. Refused (error set, memory not to be used): a raw
// image that is not 512 bytes; a HEX or S-record line that is no record, a
// bad checksum, a length byte that does not match the line, a byte address
// past 511, a byte given twice with different values, a gap (bytes not given
// between bytes given), a record after the end record, no end record, no
// data at all; an empty file. Bytes not given before the first or after the
// last byte given are the erased 0xFF, and a note says which. `forced` sets
// the byte order instead of the marker.
Decoded decode(std::string_view file, Format format,
               std::optional<ByteOrder> forced = std::nullopt);

// "SOURCE:LINE: problem; fix" (or "SOURCE: problem; fix"), one line.
std::string refusal(const std::string& source, const Decoded& d);

// The file for the memory bytes: raw, or Intel HEX / S-record with
// `data_bytes` (1 to 32; 16 or 32 as programmers write them) data bytes a
// record. Intel HEX: type 00 records and the 01 end record (addresses fit 16
// bits, so no extended address and no start address record). S-record: an S0
// header, S1 records (16-bit addresses) and the S9 end record.
std::string encode(const Bytes& memory, Format format, ByteOrder order = ByteOrder::le,
                   int data_bytes = 16);

// Between memory bytes and the 256 words of an image (low 16 bits of each).
template <typename Word, std::size_t N>
requires(N == hw::words) Bytes bytes_of_words(const std::array<Word, N>& words) {
    Bytes b{};
    for (std::size_t n = 0; n < N; ++n) {
        b[2 * n] = std::uint8_t(words[n] & 0xFF);
        b[2 * n + 1] = std::uint8_t((words[n] >> 8) & 0xFF);
    }
    return b;
}

template <typename Word, std::size_t N>
requires(N == hw::words) void words_of_bytes(const Bytes& b, std::array<Word, N>& words) {
    for (std::size_t n = 0; n < N; ++n)
        words[n] = Word(b[2 * n] | unsigned(b[2 * n + 1]) << 8);
}

} // namespace pager::image_file
