// Image files of other programmers: srec_cat (srecord) is the reference both
// ways, files it writes read as the image and files written here it turns
// back into the same 512 bytes; the byte order told by the marker word; and
// one table of bad and borderline files with what becomes of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_file.h"
#include "support/temp_dir.h"

namespace pager::image_file {
namespace {

// A full memory unlike any other: no two neighbouring bytes alike, so a
// byte-swap or a shifted record shows, and the marker low byte first.
Bytes sample() {
    // The generator starts from a fixed seed, so each call gives the same bytes. The case tables
    // and the tests build their own copies and compare them, which works only while this stays
    // repeatable.
    Bytes b{};
    std::uint32_t x = 0x1234567;
    for (auto& v : b) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined. The byte is
        // taken from bits 16 to 23 because the low bits of such a generator repeat after very
        // short periods.
        x = x * 1103515245u + 12345u;
        v = std::uint8_t(x >> 16);
    }
    // Bytes 24 and 25 are word 12, low byte first: 0xA5 then 0x5A reads as 0x5AA5. They overwrite
    // generated bytes, so this has to come after the loop.
    b[24] = 0xA5;
    b[25] = 0x5A;
    return b;
}

Bytes swapped(Bytes b) {
    // Works on its own copy, so the caller's image stays as it was. Stepping by two pairs byte 24
    // with 25, never 25 with 26, and a second call would restore the original.
    for (std::size_t i = 0; i < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
    return b;
}

std::string raw(const Bytes& b) {
    // Built from iterators rather than from a C string, so zero bytes in the image are kept and
    // the length is the full size.
    return std::string(b.begin(), b.end());
}

std::string hex_digits(const std::vector<std::uint8_t>& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto v : b) {
        // High digit first, as both record formats write a byte: 0xA5 gives 'A' from 0xA5 >> 4 =
        // 10, then '5' from 0xA5 & 15.
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// An Intel HEX record with the checksum of its fields; `length` is the
// length byte as written, the data's size unless given.
std::string ihex(unsigned address, unsigned type, std::vector<std::uint8_t> data, int length = -1) {
    // A forced length changes this one byte and leaves the data alone. The checksum below is taken
    // over the forced value, so such a record is wrong in its length and in nothing else.
    std::vector<std::uint8_t> b = {std::uint8_t(length < 0 ? data.size() : unsigned(length)),
                                   std::uint8_t(address >> 8), std::uint8_t(address),
                                   std::uint8_t(type)};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto v : b)
        sum += v;
    // Two's complement: all bytes of the record, checksum included, add up to 0 modulo 256. For
    // the end record 00 00 00 01 the sum is 1 and the checksum 0xFF. A sum with low byte 0 gives
    // 0x100, which the cast turns into 0.
    b.push_back(std::uint8_t(0x100 - (sum & 0xFF)));
    return ":" + hex_digits(b);
}

// An S-record with a 16-bit address field (S0, S1, S5, S9).
std::string srec(int type, unsigned address, std::vector<std::uint8_t> data, int count = -1) {
    // The count byte covers everything after itself: two address bytes, the data and one checksum
    // byte, hence the 3. Sixteen data bytes give 19, or 0x13.
    std::vector<std::uint8_t> b = {std::uint8_t(count < 0 ? data.size() + 3 : unsigned(count)),
                                   std::uint8_t(address >> 8), std::uint8_t(address)};
    b.insert(b.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto v : b)
        sum += v;
    // One's complement here, unlike Intel HEX. For S9 with address 0 the bytes 03 00 00 add up to
    // 3, and ~3 cut to a byte is 0xFC, as in srec_end.
    b.push_back(std::uint8_t(~sum));
    return "S" + std::to_string(type) + hex_digits(b);
}

std::vector<std::uint8_t> slice(const Bytes& b, unsigned from, unsigned n) {
    // The braces pick the vector's iterator-range constructor, since an iterator does not convert
    // to a byte. The caller keeps from + n within the image; nothing checks it here.
    return {b.begin() + from, b.begin() + from + n};
}

// The sample's data records, 16 bytes each, from `from` up to `to`.
std::vector<std::string> ihex_data(unsigned from = 0, unsigned to = 512) {
    // Both bounds have to be multiples of 16, because each record takes a full 16 bytes whatever
    // `to` says. The defaults give 32 records, the last at 0x1F0, so the record for address a
    // stands on line a / 16 + 1 of a file without a header.
    std::vector<std::string> r;
    for (unsigned a = from; a < to; a += 16)
        r.push_back(ihex(a, 0, slice(sample(), a, 16)));
    return r;
}
std::vector<std::string> srec_data(unsigned from = 0, unsigned to = 512) {
    // S1 records alone, with no S0 header and no end record; a case that wants either joins it on,
    // and a header moves every data record down one line.
    std::vector<std::string> r;
    for (unsigned a = from; a < to; a += 16)
        r.push_back(srec(1, a, slice(sample(), a, 16)));
    return r;
}

// The last record gets a line end too. The case for a file without a final line end therefore
// appends its end record by hand.
std::string lines(const std::vector<std::string>& records, const char* end = "\n") {
    std::string s;
    for (const auto& r : records)
        s += r + end;
    return s;
}

// The fold over the comma operator appends the lists from left to right, so the argument order is
// the line order in the file, and the line numbers expected in the tables depend on it. The first
// list is taken by value and grows as the result.
template <typename... More>
std::vector<std::string> join(std::vector<std::string> a, const More&... more) {
    (a.insert(a.end(), more.begin(), more.end()), ...);
    return a;
}

const std::string ihex_end = ":00000001FF";
const std::string srec_end = "S9030000FC";

// The cast matters because tolower is undefined for negative values other than EOF, which a plain
// char may hold. The leading 'S' of an S-record is lowered as well, so the lower-case case also
// covers an "s1" start.
std::string lower(std::string s) {
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension counts in either case, but only the last one: "a.hex.bak" is raw, and so is
// "dumps.hex/pager", where the dot belongs to a folder. A name without a known extension falls
// back to raw.
TEST(ImageFile, FormatFromTheNameOrForced) {
    const std::pair<const char*, Format> names[] = {
        {"pager.hex", Format::ihex},      {"PAGER.HEX", Format::ihex},
        {"a.ihex", Format::ihex},         {"a.ihx", Format::ihex},
        {"a.srec", Format::srec},         {"a.S19", Format::srec},
        {"a.s28", Format::srec},          {"a.s37", Format::srec},
        {"a.mot", Format::srec},          {"pager.bin", Format::bin},
        {"pager", Format::bin},           {"a.hex.bak", Format::bin},
        {"dumps.hex/pager", Format::bin}, {"dumps/pager.s19", Format::srec}};
    for (const auto& [name, format] : names)
        EXPECT_EQ(format_of_name(name), format) << name;
    EXPECT_EQ(format_named("ihex"), Format::ihex);
    EXPECT_EQ(format_named("srec"), Format::srec);
    EXPECT_EQ(format_named("bin"), Format::bin);
    // Names given to force a format or an order are matched exactly: an extension such as "hex" is
    // no format name, and "BE" in capitals is no byte order.
    EXPECT_EQ(format_named("hex"), std::nullopt);
    EXPECT_EQ(byte_order_named("be"), ByteOrder::be);
    EXPECT_EQ(byte_order_named("le"), ByteOrder::le);
    EXPECT_EQ(byte_order_named("BE"), std::nullopt);
}

TEST(ImageFile, WordsLowByteFirstAndBack) {
    std::array<std::uint32_t, hw::words> words{};
    // The two low bytes of a word differ, so a swap shows: word 7 is 0x0707 + 0x0100 = 0x0807,
    // stored as 0x07 then 0x08. The bits set above 16 must leave no trace in the bytes.
    for (std::size_t n = 0; n < words.size(); ++n)
        words[n] = 0xFF0000u | std::uint32_t(n * 0x0101 + 0x0100); // above 16 bits: dropped
    words[12] = 0x5AA5;
    const Bytes b = bytes_of_words(words);
    EXPECT_EQ(b[24], 0xA5);
    EXPECT_EQ(b[25], 0x5A);
    EXPECT_EQ(b[2 * 7], 0x07);
    EXPECT_EQ(b[2 * 7 + 1], 0x08);
    std::array<std::uint32_t, hw::words> back{};
    words_of_bytes(b, back);
    // The upper bits were lost on the way to bytes, so the trip back is compared against the low
    // 16 bits of each word.
    for (std::size_t n = 0; n < words.size(); ++n)
        EXPECT_EQ(back[n], words[n] & 0xFFFF) << "word " << n;
}

// Raw and HEX files alike: the marker tells the order, a forced order wins,
// and no marker keeps low byte first.
struct OrderCase {
    const char* name;
    std::string file;
    Format format;
    // Empty leaves the choice to the marker word.
    std::optional<ByteOrder> forced;
    // What decode must return. When the order is detected this is low byte first whatever the
    // file's order; when it is forced wrongly it is the swapped image.
    Bytes memory;
    ByteOrder order;
    OrderFrom from;
    // Expected when a big-endian file was recognised by its marker. Forcing big-endian gives no
    // note, since the user already said so.
    bool big_endian_note;
};

std::vector<OrderCase> order_cases() {
    const Bytes s = sample();
    // All bytes 0xFF, so word 12 reads 0xFFFF in either order and cannot tell them apart.
    Bytes blank;
    blank.fill(0xFF);
    Bytes other = s;
    // Word 12 becomes 0x1234, or 0x3412 swapped. Neither is the marker, so the data has to come
    // through unswapped.
    other[24] = 0x34;
    other[25] = 0x12;
    Bytes half_swapped = s; // a dump of the wrong organisation: word 12 0xA5A5
    half_swapped[25] = 0xA5;
    // The forced cases pair an image whose marker says one order with the opposite order forced,
    // which proves that the marker is not consulted. The record files come from encode itself; the
    // srec_cat tests further down check encode against an independent reader.
    return {
        {"raw_low_byte_first", raw(s), Format::bin, {}, s, ByteOrder::le, OrderFrom::marker, false},
        {"raw_high_byte_first",
         raw(swapped(s)),
         Format::bin,
         {},
         s,
         ByteOrder::be,
         OrderFrom::marker,
         true},
        {"raw_no_marker",
         raw(other),
         Format::bin,
         {},
         other,
         ByteOrder::le,
         OrderFrom::no_marker,
         false},
        {"raw_blank_pager",
         raw(blank),
         Format::bin,
         {},
         blank,
         ByteOrder::le,
         OrderFrom::no_marker,
         false},
        {"raw_marker_bytes_alike",
         raw(half_swapped),
         Format::bin,
         {},
         half_swapped,
         ByteOrder::le,
         OrderFrom::no_marker,
         false},
        {"raw_forced_be_on_a_little_endian_image", raw(s), Format::bin, ByteOrder::be, swapped(s),
         ByteOrder::be, OrderFrom::forced, false},
        {"raw_forced_le_on_a_big_endian_image", raw(swapped(s)), Format::bin, ByteOrder::le,
         swapped(s), ByteOrder::le, OrderFrom::forced, false},
        {"ihex_high_byte_first",
         encode(s, Format::ihex, ByteOrder::be),
         Format::ihex,
         {},
         s,
         ByteOrder::be,
         OrderFrom::marker,
         true},
        {"srec_high_byte_first",
         encode(s, Format::srec, ByteOrder::be),
         Format::srec,
         {},
         s,
         ByteOrder::be,
         OrderFrom::marker,
         true},
        {"srec_forced_le", encode(s, Format::srec, ByteOrder::be), Format::srec, ByteOrder::le,
         swapped(s), ByteOrder::le, OrderFrom::forced, false},
    };
}

class ImageFileOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ImageFileOrder, TakesTheMemoryInTheRightOrder) {
    const OrderCase& c = GetParam();
    const Decoded d = decode(c.file, c.format, c.forced);
    // Comes first and stops the test, so that a refused file reports its error instead of a long
    // mismatch of image bytes.
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.memory, c.memory);
    EXPECT_EQ(d.order, c.order);
    EXPECT_EQ(d.order_from, c.from);
    if (c.big_endian_note) {
        // An assertion rather than an expectation, because the next line indexes the first note.
        ASSERT_EQ(d.notes.size(), 1u);
        EXPECT_NE(d.notes[0].find("big-endian"), std::string::npos) << d.notes[0];
    } else {
        // The streamed text is evaluated only when the check fails, and then there is a note to
        // index.
        EXPECT_TRUE(d.notes.empty()) << d.notes[0];
    }
}

// The case name becomes part of the test name. GoogleTest wants these names unique within the
// suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ImageFileOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The bad-input table: each file with what becomes of it, refused on a
// named line with the problem, or taken (with a note where bytes are
// missing at an end).
struct InputCase {
    const char* name;
    Format format;
    std::string file;
    bool accepted;
    std::size_t line;        // of a refusal (0: the whole file)
    // Matched in two ways: a refusal has to contain these words, while the note of an accepted
    // file has to equal them. Null means an accepted file without notes; a refusal may not use
    // null, since the words go straight to find().
    const char* words;       // in the refusal, or in the one note of an accepted file
    Bytes memory = sample(); // of an accepted file
};

Bytes sample_erased_from(std::size_t from) {
    // From 512 on nothing is erased and the sample comes back whole, which the srec_cat tests use
    // for images that were not cropped.
    Bytes b = sample();
    for (std::size_t a = from; a < b.size(); ++a)
        b[a] = 0xFF;
    return b;
}

std::vector<InputCase> input_cases() {
    const Bytes s = sample();
    const std::string ihex_good = lines(join(ihex_data(), std::vector{ihex_end}));
    const std::string srec_good =
        lines(join(std::vector{srec(0, 0, {'h', 'd', 'r'})}, srec_data(), std::vector{srec_end}));
    // Lines count from 1. The replacement may itself hold a line break, which is how the zero-byte
    // cases slip an additional record in after an intact one.
    auto with_line = [](std::string text, std::size_t n, std::string replacement) {
        std::istringstream in(text);
        std::string out, l;
        for (std::size_t i = 1; std::getline(in, l); ++i)
            out += (i == n ? replacement : l) + "\n";
        return out;
    };
    // The last digit belongs to the checksum, so the data stays intact. It always changes: '0'
    // becomes '1' and any other digit becomes '0'.
    auto last_digit_changed = [](std::string r) {
        r.back() = r.back() == '0' ? '1' : '0';
        return r;
    };
    std::vector<InputCase> c = {
        // Intel HEX
        {"ihex_checksum", Format::ihex, with_line(ihex_good, 3, last_digit_changed(ihex_data()[2])),
         false, 3, "checksum"},
        {"ihex_length_byte_not_the_data", Format::ihex,
         with_line(ihex_good, 2, ihex(0x10, 0, slice(s, 0x10, 16), 17)), false, 2,
         "length byte says 17 data bytes, the record holds 16"},
        {"ihex_record_cut_short", Format::ihex,
         with_line(ihex_good, 4, ihex_data()[3].substr(0, 31)), false, 4,
         "length byte says 16 data bytes, the record holds 10"},
        {"ihex_address_past_511", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex(0x200, 0, {1, 2}), ihex_end})), false, 33,
         "bytes 0x200 to 0x201 are past the memory's last byte"},
        {"ihex_record_across_the_end", Format::ihex,
         lines(join(ihex_data(0, 0x1F0), std::vector{ihex(0x1F8, 0, slice(s, 0, 16)), ihex_end})),
         false, 32, "bytes 0x1F8 to 0x207 are past"},
        {"ihex_extended_address_past_511", Format::ihex,
         lines(join(std::vector{ihex(0, 4, {0x00, 0x01})}, ihex_data(), std::vector{ihex_end})),
         false, 2, "bytes 0x10000 to 0x1000F are past"},
        {"ihex_gap", Format::ihex,
         lines(join(ihex_data(0, 0x20), ihex_data(0x30), std::vector{ihex_end})), false, 3,
         "bytes 0x020 to 0x02F are missing"},
        {"ihex_overlap_with_other_data", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex(0x11, 0, {std::uint8_t(s[0x11] ^ 1)}), ihex_end})), false, 33,
         "line 2 gave"},
        {"ihex_overlap_with_the_same_data", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex(0x11, 0, slice(s, 0x11, 3)), ihex_end})), true,
         0, nullptr},
        {"ihex_no_end_record", Format::ihex, lines(ihex_data()), false, 32, "no end record"},
        {"ihex_record_after_the_end", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex_end, ihex(0, 0, {s[0]})})), false, 34,
         "after the end record of line 33"},
        {"ihex_empty_file", Format::ihex, "", false, 0, "empty"},
        {"ihex_blank_lines_only", Format::ihex, "\n \r\n\t\n", false, 0, "no records"},
        {"ihex_only_an_end_record", Format::ihex, ihex_end + "\n", false, 1, "no memory byte"},
        {"ihex_zero_byte_data_record", Format::ihex,
         with_line(ihex_good, 5, ihex_data()[4] + "\n" + ihex(0x1234, 0, {})), true, 0, nullptr},
        {"ihex_lower_case_hex", Format::ihex, lower(ihex_good), true, 0, nullptr},
        {"ihex_crlf_line_ends", Format::ihex, lines(join(ihex_data(), std::vector{ihex_end}), "\r\n"),
         true, 0, nullptr},
        {"ihex_no_line_end_after_the_end_record", Format::ihex, lines(ihex_data()) + ihex_end, true,
         0, nullptr},
        {"ihex_tail_not_given", Format::ihex, lines(join(ihex_data(0, 0x1C0), std::vector{ihex_end})),
         true, 0, "bytes 0x1C0 to 0x1FF are not in the file: taken as erased (0xFF)",
         sample_erased_from(0x1C0)},
        {"ihex_segment_address_zero", Format::ihex,
         lines(join(std::vector{ihex(0, 2, {0, 0})}, ihex_data(), std::vector{ihex_end})), true, 0,
         nullptr},
        {"ihex_start_address_record", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex(0, 5, {0, 0, 0, 0}), ihex_end})), true, 0, nullptr},
        {"ihex_unknown_record_type", Format::ihex,
         lines(join(ihex_data(), std::vector{ihex(0, 6, {}), ihex_end})), false, 33,
         "record type 0x06"},
        {"ihex_not_a_hex_digit", Format::ihex,
         with_line(ihex_good, 2, ihex_data()[1].substr(0, 12) + "G" + ihex_data()[1].substr(13)),
         false, 2, "'G' at column 13 is not a hex digit"},
        {"ihex_a_raw_image", Format::ihex, raw(s), false, 1, "not an Intel HEX record"},
        // Motorola S-record
        {"srec_checksum", Format::srec, with_line(srec_good, 3, last_digit_changed(srec_data()[1])),
         false, 3, "checksum"},
        {"srec_count_byte_not_the_data", Format::srec,
         with_line(srec_good, 2, srec(1, 0, slice(s, 0, 16), 18)), false, 2,
         "count byte says 18 bytes follow, the record holds 19"},
        {"srec_address_past_511", Format::srec,
         lines(join(srec_data(), std::vector{srec(1, 0x200, {1}), srec_end})), false, 33,
         "byte 0x200 is past the memory's last byte"},
        {"srec_gap", Format::srec,
         lines(join(srec_data(0, 0x100), srec_data(0x110), std::vector{srec_end})), false, 17,
         "bytes 0x100 to 0x10F are missing"},
        {"srec_overlap_with_other_data", Format::srec,
         lines(join(srec_data(), std::vector{srec(1, 0x1FF, {std::uint8_t(s[0x1FF] ^ 0x80)}), srec_end})), false,
         33, "byte 0x1FF is given again"},
        {"srec_overlap_with_the_same_data", Format::srec,
         lines(join(srec_data(), srec_data(0x100, 0x120), std::vector{srec_end})), true, 0, nullptr},
        {"srec_no_end_record", Format::srec, lines(srec_data()), false, 32, "no end record"},
        {"srec_count_record_as_the_end", Format::srec,
         lines(join(srec_data(), std::vector{srec(5, 32, {})})), true, 0, nullptr},
        {"srec_count_record_short", Format::srec,
         lines(join(srec_data(), std::vector{srec(5, 31, {}), srec_end})), false, 33,
         "count record says 31 data records, the file holds 32"},
        {"srec_record_after_the_end", Format::srec,
         lines(join(srec_data(), std::vector{srec_end, srec(1, 0, {s[0]})})), false, 34,
         "after the end record of line 33"},
        {"srec_end_record_with_data", Format::srec,
         lines(join(srec_data(), std::vector{srec(9, 0, {0})})), false, 33, "only its address"},
        {"srec_empty_file", Format::srec, "", false, 0, "empty"},
        {"srec_zero_byte_data_record", Format::srec,
         with_line(srec_good, 3, srec_data()[1] + "\n" + srec(1, 0x0010, {})), true, 0, nullptr},
        {"srec_lower_case_hex", Format::srec, lower(srec_good), true, 0, nullptr},
        {"srec_crlf_line_ends", Format::srec,
         lines(join(srec_data(), std::vector{srec_end}), "\r\n"), true, 0, nullptr},
        {"srec_head_not_given", Format::srec, lines(join(srec_data(0x10), std::vector{srec_end})),
         true, 0, "bytes 0x000 to 0x00F are not in the file: taken as erased (0xFF)", [&] {
             // Only the first record is missing, bytes 0 to 15. The marker at bytes 24 and 25 is
             // still in the file, so the byte order is still found.
             Bytes b = s;
             std::fill(b.begin(), b.begin() + 16, 0xFF);
             return b;
         }()},
        {"srec_type_4", Format::srec, lines(join(srec_data(), std::vector<std::string>{"S4030000FC", srec_end})),
         false, 33, "not an S-record"},
        // Raw
        {"bin_empty_file", Format::bin, "", false, 0, "empty"},
        {"bin_one_byte_short", Format::bin, raw(s).substr(1), false, 0, "511 bytes"},
        {"bin_one_byte_over", Format::bin, raw(s) + "x", false, 0, "513 bytes"},
    };
    return c;
}

class ImageFileInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ImageFileInput, RefusedOnItsLineOrTaken) {
    const InputCase& c = GetParam();
    const Decoded d = decode(c.file, c.format);
    if (c.accepted) {
        ASSERT_EQ(d.error, "") << "line " << d.line;
        EXPECT_EQ(d.memory, c.memory);
        if (c.words) {
            ASSERT_EQ(d.notes.size(), 1u);
            // The full text is compared, so a change to the wording of the note has to be made in
            // the table too.
            EXPECT_EQ(d.notes[0], c.words);
        } else {
            EXPECT_TRUE(d.notes.empty()) << d.notes[0];
        }
        // Everything below applies to refused files alone.
        return;
    }
    ASSERT_NE(d.error, "") << "taken, but it should be refused";
    EXPECT_EQ(d.line, c.line) << d.error;
    EXPECT_NE(d.error.find(c.words), std::string::npos) << d.error;
    EXPECT_EQ(d.error.find('\n'), std::string::npos) << "one line";
    // A refusal reads "problem; what to do about it", and the semicolon is what shows that the
    // second half is there.
    EXPECT_NE(d.error.find("; "), std::string::npos) << "no fix named: " << d.error;
}

INSTANTIATE_TEST_SUITE_P(Files, ImageFileInput, ::testing::ValuesIn(input_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFile, RefusalNamesTheFileAndItsLine) {
    // The fields 01 00 00 00 00 add up to 1, so the checksum ought to be 0xFF. The file also lacks
    // an end record and nearly all of its data, yet the message names the first problem met.
    const std::string bad = ":0100000000FE\n"; // checksum FF expected
    Decoded d = decode(bad, Format::ihex);
    EXPECT_EQ(refusal("dump.hex", d), "dump.hex:1: checksum 0xFE does not match the record (0xFF); "
                                      "the file is damaged: save it again from the programmer");
    d = decode("", Format::bin);
    // rfind with position 0 can match at the start only, so this is a prefix test. A refusal of
    // the whole file carries no line number between the name and the message.
    EXPECT_EQ(refusal("dump.bin", d).rfind("dump.bin: the file is empty; ", 0), 0u)
        << refusal("dump.bin", d);
}

// srec_cat, run in a temporary folder of the test's own.
class SrecCat : public ::testing::Test, protected test::TempDir {
  protected:
    SrecCat() : TempDir("image-file") {}
    void SetUp() override {
#ifdef _WIN32
        // Skipping in SetUp returns from it at once and keeps the test body from running.
        GTEST_SKIP() << "srec_cat, the reference, is a Linux tool here";
#endif
        // Where the tests do run, a missing srec_cat fails them instead of skipping, so the
        // comparison cannot drop out unnoticed. A fatal failure here also keeps the body from
        // running.
        if (std::system("command -v srec_cat >/dev/null 2>&1") != 0)
            FAIL() << "srec_cat not found: apt-get install srecord";
        // The folder name goes into a shell command and the file below is written there, so an
        // empty one has to stop the test first.
        ASSERT_FALSE(dir().empty());
        put("image.bin", raw(sample()));
    }

    // srec_cat ARGS in the folder; its messages in `said`.
    int srec_cat(const std::string& args) {
        // Changing into the folder lets the arguments use bare file names, and the quotes allow
        // spaces in its path. Standard error goes to a file so that warnings can be checked;
        // standard output is dropped.
        const std::string cmd = "cd '" + dir() + "' && srec_cat " + args + " 2>said.txt >/dev/null";
        // Zero means that both cd and srec_cat succeeded; callers only compare with 0, as the
        // other values depend on the platform.
        const int rc = std::system(cmd.c_str());
        said = get("said.txt");
        return rc;
    }

    std::string said;
};

struct WrittenBySrecCat {
    const char* name;
    const char* args; // from image.bin to out.txt
    Format format;
    bool high_byte_first;
    // Less than 512 where the arguments crop the image; the rest is then expected as 0xFF.
    std::size_t given = 512; // bytes from 0
};

class SrecCatWrites : public SrecCat, public ::testing::WithParamInterface<WrittenBySrecCat> {};

TEST_P(SrecCatWrites, ReadAsTheImage) {
    const WrittenBySrecCat& c = GetParam();
    ASSERT_EQ(srec_cat(std::string("image.bin -binary ") + c.args), 0) << said;
    const Decoded d = decode(get("out.txt"), c.format);
    ASSERT_EQ(d.error, "") << "line " << d.line;
    EXPECT_EQ(d.memory, sample_erased_from(c.given));
    EXPECT_EQ(d.order, c.high_byte_first ? ByteOrder::be : ByteOrder::le);
    // Holds because each crop in the list keeps bytes 24 and 25. A case cropped below 26 bytes
    // would lose the marker and fail here.
    EXPECT_EQ(d.order_from, OrderFrom::marker);
    // One note for a big-endian file and one for missing bytes. The cropped and swapped S-record
    // case expects both, so 2; a plain full image expects 0.
    EXPECT_EQ(d.notes.size(), std::size_t(c.high_byte_first) + std::size_t(c.given < 512));
}

// The cases vary what a programmer's software may choose: record size, line ends, address width
// and byte order. Address lengths of 3 and 4 give S2 and S3 data records, which end with S8 and
// S9's other sibling S7, so the reader has to know all three pairs.
INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatWrites,
    ::testing::Values(
        WrittenBySrecCat{"intel", "-o out.txt -intel", Format::ihex, false},
        WrittenBySrecCat{"intel_1_byte_records", "-o out.txt -intel -obs=1", Format::ihex, false},
        WrittenBySrecCat{"intel_16_byte_records", "-o out.txt -intel -obs=16", Format::ihex, false},
        WrittenBySrecCat{"intel_255_byte_records", "-o out.txt -intel -obs=255", Format::ihex,
                         false},
        WrittenBySrecCat{"intel_16_bit_addresses", "-o out.txt -intel -address-length=2",
                         Format::ihex, false},
        WrittenBySrecCat{"intel_crlf", "-o out.txt -intel -crlf", Format::ihex, false},
        WrittenBySrecCat{"intel_high_byte_first", "-byte-swap 2 -o out.txt -intel", Format::ihex,
                         true},
        WrittenBySrecCat{"intel_first_448_bytes", "-crop 0 0x1C0 -o out.txt -intel", Format::ihex,
                         false, 0x1C0},
        WrittenBySrecCat{"srec", "-o out.txt -motorola", Format::srec, false},
        WrittenBySrecCat{"srec_1_byte_records", "-o out.txt -motorola -obs=1", Format::srec, false},
        WrittenBySrecCat{"srec_32_byte_records", "-o out.txt -motorola -obs=32", Format::srec,
                         false},
        WrittenBySrecCat{"srec_s1_s9", "-o out.txt -motorola -execution-start-address=0",
                         Format::srec, false},
        WrittenBySrecCat{"srec_s2_s8",
                         "-o out.txt -motorola -address-length=3 -execution-start-address=0",
                         Format::srec, false},
        WrittenBySrecCat{"srec_s3_s7",
                         "-o out.txt -motorola -address-length=4 -execution-start-address=0",
                         Format::srec, false},
        WrittenBySrecCat{"srec_crlf", "-o out.txt -motorola -crlf", Format::srec, false},
        WrittenBySrecCat{"srec_high_byte_first", "-byte-swap 2 -o out.txt -motorola", Format::srec,
                         true},
        WrittenBySrecCat{"srec_first_256_bytes_high_byte_first",
                         "-crop 0 0x100 -byte-swap 2 -o out.txt -motorola -obs=32", Format::srec,
                         true, 0x100}),
    [](const auto& info) { return std::string(info.param.name); });

struct WrittenHere {
    const char* name;
    Format format;
    ByteOrder order;
    // Has to divide 512 evenly, since the test counts full records only.
    int data_bytes;
};

class SrecCatReads : public SrecCat, public ::testing::WithParamInterface<WrittenHere> {};

TEST_P(SrecCatReads, TheSame512Bytes) {
    const WrittenHere& c = GetParam();
    const std::string text = encode(sample(), c.format, c.order, c.data_bytes);
    put("written.txt", text);
    const char* kind = c.format == Format::ihex ? "-intel" : "-motorola";
    ASSERT_EQ(srec_cat(std::string("written.txt ") + kind + " -o back.bin -binary"), 0) << said;
    // srec_cat can warn and still exit with 0, so its silence is checked separately from its
    // status.
    EXPECT_EQ(said, "") << "srec_cat warned";
    // srec_cat copies bytes and knows nothing of words, so a file written big-endian comes back
    // swapped.
    EXPECT_EQ(get("back.bin"), raw(c.order == ByteOrder::be ? swapped(sample()) : sample()));

    // The records as asked: all data records full, then the end record, and
    // nothing else but an S-record's header.
    std::istringstream in(text);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);)
        l.push_back(s);
    // 16 bytes a record give 32 data records, 32 bytes give 16. With the end record, and the
    // header an S-record file has, 16-byte records make 33 lines of Intel HEX or 34 of S-records.
    const std::size_t data = 512 / std::size_t(c.data_bytes);
    const std::size_t first = c.format == Format::srec ? 1 : 0;
    ASSERT_EQ(l.size(), first + data + 1);
    // The start of a full data record, whose length byte counts the data alone in Intel HEX and 3
    // bytes more in an S-record: 16 bytes give ":10" or "S113", 32 give ":20" or "S123".
    const std::string start =
        (first ? "S1" : ":") + hex_digits({std::uint8_t(c.data_bytes + (first ? 3 : 0))});
    for (std::size_t i = first; i < first + data; ++i)
        EXPECT_EQ(l[i].substr(0, start.size()), start) << l[i];
    if (first) {
        EXPECT_EQ(l.front().substr(0, 2), "S0");
        EXPECT_EQ(l.back(), srec_end);
    } else {
        EXPECT_EQ(l.back(), ihex_end);
        // The type digits stand at index 7, after the colon, two length digits and four address
        // digits. Type 00 throughout means that no extended address record was written, which 512
        // bytes do not need.
        for (std::size_t i = 0; i < data; ++i)
            EXPECT_EQ(l[i].substr(7, 2), "00") << "no record but data and the end: " << l[i];
    }
}

// Each format is written with both record sizes and in both byte orders, though not in every
// combination.
INSTANTIATE_TEST_SUITE_P(
    Files, SrecCatReads,
    ::testing::Values(WrittenHere{"intel_16_le", Format::ihex, ByteOrder::le, 16},
                      WrittenHere{"intel_32_le", Format::ihex, ByteOrder::le, 32},
                      WrittenHere{"intel_16_be", Format::ihex, ByteOrder::be, 16},
                      WrittenHere{"srec_16_le", Format::srec, ByteOrder::le, 16},
                      WrittenHere{"srec_32_le", Format::srec, ByteOrder::le, 32},
                      WrittenHere{"srec_32_be", Format::srec, ByteOrder::be, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFile, RawWrittenInEitherOrder) {
    // Without an order argument the bytes go out low byte first. Raw output has no records or
    // checksums, so comparing it directly is enough and srec_cat is not needed.
    EXPECT_EQ(encode(sample(), Format::bin), raw(sample()));
    EXPECT_EQ(encode(sample(), Format::bin, ByteOrder::be), raw(swapped(sample())));
}

} // namespace
} // namespace pager::image_file
