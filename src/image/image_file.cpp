/*
 * Turns a file's contents, raw binary, Intel HEX or Motorola S-records, into the pager's memory
 * bytes, and writes such bytes out again in the same three formats. For the text formats decode
 * runs one reader, which takes records from Lines, checks them and puts their bytes into Gathered.
 * Only then does it look for a missing end record, no data at all and gaps, in that order, since
 * each check relies on the one before. Both ways end in resolve_order, which picks the byte order
 * and swaps the words if needed. A refusal leaves its reason in the Decoded result, with a line
 * number where one applies.
 */
#include "image/image_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "image/layout.h"
#include "platform/parse.h"

namespace pager::image_file {

namespace {

// Messages below spell the size out as 512 bytes and 0x1FF, so they must change along with it.
// put_in_order also needs it to be even.
constexpr std::size_t size = hw::bytes;
// What the marker word reads, low byte first, when the file stores its words high byte first.
constexpr std::uint16_t marker_be = 0xA55A;

// A plain pointer, so it can be joined with + only where one side is already a std::string.
constexpr const char* damaged = "the file is damaged: save it again from the programmer";

// digits is the least width, not a limit: hex(0x1F, 3) gives 0x01F, and a longer value is written
// in full. The buffer has room for the prefix and all 16 digits of a 64-bit value.
std::string hex(std::uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// "byte 0x010 is" or "bytes 0x010 to 0x01F are".
std::string bytes_are(std::uint64_t first, std::uint64_t last) {
    if (first == last) return "byte " + hex(first, 3) + " is";
    return "bytes " + hex(first, 3) + " to " + hex(last, 3) + " are";
}

// Only s is folded to small letters, so tail must be given in small letters. The cast matters
// because tolower is undefined for negative char values.
bool ends_with_nocase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// The bytes of each word swapped when the order is big-endian; its own
// inverse, so it turns a file's bytes into the memory's and back.
void put_in_order(Bytes& b, ByteOrder order) {
    if (order == ByteOrder::be)
        for (std::size_t i = 0; i < size; i += 2)
            std::swap(b[i], b[i + 1]);
}

// The file's bytes as its records give them, with the line that gave each.
struct Gathered {
    // The fill matters for bytes before the first and after the last one given: check_coverage
    // lets those through and they keep this value.
    Gathered() { bytes.fill(0xFF); } // what a record does not give is erased
    Bytes bytes;
    // Lines are numbered from 1, which leaves 0 free to mean not given. check_coverage finds gaps
    // from this array, since a byte of 0xFF alone could also have been given.
    std::array<std::size_t, size> line_of{}; // 0: not given
    bool any = false;

    // Stops at the first byte it refuses and may leave earlier ones of the record stored; the
    // readers then give up, so the partial result is not used.
    bool put(std::uint64_t address, const std::uint8_t* data, std::size_t n, std::size_t line,
             Decoded& d) {
        // Comes before the range check because an empty record has no last byte: address + n - 1
        // would be wrong for it. It also leaves any unset.
        if (n == 0) return true;
        // Subtracts rather than adds, so nothing can overflow, and the first test keeps the
        // subtraction from going below zero. Sixteen bytes at 0x1F8 fail since only 8 are left,
        // and the message names 0x1F8 to 0x207.
        if (address >= size || n > size - address) {
            d.line = line;
            d.error = bytes_are(address, address + n - 1) +
                      " past the memory's last byte 0x1FF (512 bytes): the file is for a "
                      "larger part; take the pager's 512 bytes only";
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t a = std::size_t(address) + i;
            // A byte given twice with the same value is accepted; only differing contents are
            // refused.
            if (line_of[a] != 0 && bytes[a] != data[i]) {
                d.line = line;
                d.error = "byte " + hex(a, 3) + " is given again as " + hex(data[i], 2) +
                          ", line " + std::to_string(line_of[a]) + " gave " + hex(bytes[a], 2) +
                          ": the file holds two contents for one byte; save it again from the "
                          "programmer";
                return false;
            }
            bytes[a] = data[i];
            // Keeps the first line that gave the byte, which is the one the message above names.
            if (line_of[a] == 0) line_of[a] = line;
        }
        any = true;
        return true;
    }
};

// One line of a text file at a time: line numbers from 1, CR before the line
// feed and blanks around the record dropped.
class Lines {
  public:
    // Holds a view, not a copy: the text must outlive this object and the lines it hands out.
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line) {
        // The second condition lets the piece after the last line feed through once, even when it
        // is empty. After "ab" and a line feed, that piece is blank and skipped, pos_ passes the
        // end and the loop stops.
        while (pos_ < text_.size() || (pos_ == text_.size() && !done_)) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) {
                end = text_.size();
                done_ = true;
            }
            std::string_view l = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
            // Counts blank lines too, so the numbers in messages match those of a text editor.
            ++number_;
            while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t'))
                l.remove_suffix(1);
            while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
                l.remove_prefix(1);
            if (l.empty()) continue;
            line = l;
            // Stays at the last line that held something, so a file that ends too early is
            // reported there and not at blank lines after it. It is 0 if there was none.
            last_record_ = number_;
            return true;
        }
        return false;
    }
    std::size_t number() const { return number_; }
    std::size_t last_record() const { return last_record_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
    std::size_t last_record_ = 0;
    bool done_ = false;
};

// The record's bytes from its hex digits (after the start mark).
bool record_bytes(std::string_view digits, std::size_t column, std::vector<std::uint8_t>& out,
                  std::string& error) {
    // The readers use one vector for all records, so what the previous one left must go first.
    out.clear();
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (hex_digit(digits[i]) < 0) {
            const unsigned char c = static_cast<unsigned char>(digits[i]);
            // column is the place of the first digit in the trimmed line, 2 after ':' and 3 after
            // S and its type. Blanks dropped from the front are not counted.
            error = (std::isprint(c) ? "'" + std::string(1, char(c)) + "'" : hex(c, 2)) +
                    " at column " + std::to_string(column + i) + " is not a hex digit; " + damaged;
            return false;
        }
    // Must come before the loop below, which reads two digits at a time and would run past the end
    // of an odd number.
    if (digits.size() % 2 != 0) {
        error = "the record has an odd number of hex digits (" + std::to_string(digits.size()) +
                "); " + damaged;
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(std::uint8_t(hex_digit(digits[i]) << 4 | hex_digit(digits[i + 1])));
    return true;
}

// The low 8 bits of the sum of the first n bytes. Readers pass one less than the size to leave the
// checksum out; encode calls it before the checksum is added and passes the full size.
unsigned sum_of(const std::vector<std::uint8_t>& b, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += b[i];
    return s & 0xFF;
}

std::string checksum_error(unsigned found, unsigned expected) {
    return "checksum " + hex(found, 2) + " does not match the record (" + hex(expected, 2) + "); " +
           damaged;
}

// Always returns false, so a reader can record the reason and leave in one statement.
bool fail(Decoded& d, std::size_t line, std::string why) {
    d.line = line;
    d.error = std::move(why);
    return false;
}

// No end record came before line `n`, else the file is refused there.
bool before_end(Decoded& d, std::size_t n, std::size_t end_line) {
    if (end_line == 0) return true;
    return fail(d, n,
                "a record after the end record of line " + std::to_string(end_line) +
                    ": the file holds more than one image or is damaged; save it again from the "
                    "programmer");
}

// Intel HEX. A data record with no data bytes is taken and gives no byte:
// the format allows one and it names no address of the memory; its checksum
// is checked as any record's.
bool read_ihex(std::string_view text, Gathered& g, Decoded& d, std::size_t& end_line,
               std::size_t& last_line) {
    Lines lines(text);
    std::string_view l;
    std::vector<std::uint8_t> b;
    // Holds for all data records until another 02 or 04 record replaces it; the two kinds do not
    // add up.
    std::uint64_t base = 0;
    std::string error;
    while (lines.next(l)) {
        const std::size_t n = lines.number();
        // Checked before the line is looked at, so any text after the end record is refused,
        // whether or not it is a record. Blank lines do not get this far.
        if (!before_end(d, n, end_line)) return false;
        if (l.front() != ':')
            return fail(d, n,
                        "not an Intel HEX record (each starts with ':'); check the file is the "
                        "image, or give the right --format");
        if (!record_bytes(l.substr(1), 2, b, error)) return fail(d, n, error);
        // Has to precede the reads of b[0] to b[3] and the size b.size() - 5 in the next message.
        if (b.size() < 5)
            return fail(d, n,
                        "the record is cut short (" + std::to_string(b.size()) +
                            " bytes, at least 5: length, address, type, checksum); " + damaged);
        const std::size_t count = b[0];
        if (b.size() != count + 5)
            return fail(d, n,
                        "the length byte says " + std::to_string(count) +
                            " data bytes, the record holds " + std::to_string(b.size() - 5) + "; " +
                            damaged);
        // The checksum brings the sum of all bytes to 0 modulo 256. In :00000001FF the bytes sum
        // to 1 and 0x100 - 1 is 0xFF; the mask turns 0x100 into 0 when the sum is 0.
        const unsigned expected = (0x100 - sum_of(b, b.size() - 1)) & 0xFF;
        if (b.back() != expected) return fail(d, n, checksum_error(b.back(), expected));
        const unsigned offset = unsigned(b[1]) << 8 | b[2];
        const unsigned type = b[3];
        const std::uint8_t* data = b.data() + 4;
        // Guards the reads of data[0] and data[1] below: with fewer data bytes these would take
        // the checksum or go past the record.
        auto needs = [&](std::size_t want, const char* what) {
            if (count == want) return true;
            return fail(d, n,
                        std::string(what) + " holds " + std::to_string(want) +
                            " data bytes, this one " + std::to_string(count) + "; " + damaged);
        };
        switch (type) {
        case 0x00:
            if (!g.put(base + offset, data, count, n, d)) return false;
            break;
        case 0x01:
            if (!needs(0, "an end record")) return false;
            end_line = n;
            break;
        case 0x02:
            if (!needs(2, "an extended segment address record")) return false;
            // A segment counts in steps of 16 bytes: 0x0010 gives base 0x100, the middle of the
            // memory.
            base = (std::uint64_t(data[0]) << 8 | data[1]) << 4;
            break;
        case 0x04:
            if (!needs(2, "an extended linear address record")) return false;
            // These are the upper 16 bits of the address, so any value but 0 puts the base at
            // 0x10000 or above, and put refuses the data that follows.
            base = (std::uint64_t(data[0]) << 8 | data[1]) << 16;
            break;
        case 0x03:
        case 0x05:
            // Where a processor would start: nothing for a memory.
            if (!needs(4, "a start address record")) return false;
            break;
        default:
            return fail(d, n,
                        "record type " + hex(type, 2) +
                            " is none of Intel HEX's (00 to 05); check the file is the image");
        }
    }
    last_line = lines.last_record();
    return true;
}

// Motorola S-record. srec_cat and others end a file with no start address by
// its data count record (S5/S6) instead of S7/S8/S9; as the last record it
// says as well that none is missing, so it is taken as the end. A data record
// with no data bytes is taken and gives no byte, as in Intel HEX.
bool read_srec(std::string_view text, Gathered& g, Decoded& d, std::size_t& end_line,
               std::size_t& last_line) {
    // Indexed by the record type. The 0 for S4 is not used, since that type is refused before the
    // lookup.
    static constexpr int address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    Lines lines(text);
    std::string_view l;
    std::vector<std::uint8_t> b;
    std::string error;
    std::uint64_t data_records = 0;
    bool last_was_count = false;
    while (lines.next(l)) {
        const std::size_t n = lines.number();
        if (!before_end(d, n, end_line)) return false;
        // The length test comes first so that l[0] and l[1] exist. The digit test keeps type
        // between 0 and 9, the range of address_bytes.
        if (l.size() < 2 || (l[0] != 'S' && l[0] != 's') || l[1] < '0' || l[1] > '9' || l[1] == '4')
            return fail(d, n,
                        "not an S-record (each starts with S0 to S9, S4 aside); check the file "
                        "is the image, or give the right --format");
        const int type = l[1] - '0';
        if (!record_bytes(l.substr(2), 3, b, error)) return fail(d, n, error);
        if (b.empty())
            return fail(d, n, "the record is cut short (no count byte); " + std::string(damaged));
        // Unlike Intel HEX's length byte, this one counts the address and the checksum as well as
        // the data.
        const std::size_t count = b[0];
        if (b.size() != count + 1)
            return fail(d, n,
                        "the count byte says " + std::to_string(count) +
                            " bytes follow, the record holds " + std::to_string(b.size() - 1) +
                            "; " + damaged);
        const std::size_t alen = std::size_t(address_bytes[type]);
        // Without this test the address loop could read past the record, and data_count would wrap
        // to a huge number.
        if (count < alen + 1)
            return fail(d, n,
                        "the record is cut short (" + std::to_string(count) + " bytes; an S" +
                            std::to_string(type) + " record holds a " + std::to_string(alen) +
                            "-byte address and a checksum); " + damaged);
        // The inverted low byte of the sum. In S9030000FC the bytes before the checksum sum to 3,
        // and the inverse of 0x03 is 0xFC.
        const unsigned expected = ~sum_of(b, b.size() - 1) & 0xFF;
        if (b.back() != expected) return fail(d, n, checksum_error(b.back(), expected));
        std::uint64_t address = 0;
        for (std::size_t i = 0; i < alen; ++i)
            address = address << 8 | b[1 + i];
        const std::uint8_t* data = b.data() + 1 + alen;
        const std::size_t data_count = count - alen - 1;
        if (type >= 5 && data_count != 0)
            return fail(d, n,
                        "an S" + std::to_string(type) +
                            " record holds only its address and checksum, this one " +
                            std::to_string(data_count) + (data_count == 1 ? " byte" : " bytes") +
                            " more; " + damaged);
        // Cleared by every record, a header included, so that a count record stands in for the end
        // only when nothing follows it.
        last_was_count = false;
        switch (type) {
        case 0: // header: a name, nothing of the memory
            break;
        case 1:
        case 2:
        case 3:
            ++data_records;
            if (!g.put(address, data, data_count, n, d)) return false;
            break;
        case 5:
        case 6: {
            // The record holds just 16 or 24 bits of the count, so the number of records is cut to
            // the same width: after 65537 data records an S5 says 1.
            const std::uint64_t mask = type == 5 ? 0xFFFF : 0xFFFFFF;
            if (address != (data_records & mask))
                return fail(d, n,
                            "the count record says " + std::to_string(address) +
                                " data records, the file holds " + std::to_string(data_records) +
                                " before it: records are missing; save it again from the "
                                "programmer");
            last_was_count = true;
            break;
        }
        default: // 7, 8, 9: the end, with a start address a memory has no use for
            end_line = n;
            break;
        }
    }
    last_line = lines.last_record();
    // An end record that was found keeps its own line. Otherwise a final count record's line is
    // used, which keeps decode from calling the file cut short.
    if (end_line == 0 && last_was_count) end_line = last_line;
    return true;
}

// A forced order wins whatever the marker says, and no order is refused here: without a known
// marker the file is taken low byte first, and order_from tells the caller that this was assumed.
void resolve_order(const Bytes& file, std::optional<ByteOrder> forced, Decoded& d) {
    const std::uint16_t word12 =
        std::uint16_t(file[2 * word::marker] | file[2 * word::marker + 1] << 8);
    if (forced) {
        d.order = *forced;
        d.order_from = OrderFrom::forced;
    } else if (word12 == valid_marker) {
        d.order = ByteOrder::le;
        d.order_from = OrderFrom::marker;
    } else if (word12 == marker_be) {
        d.order = ByteOrder::be;
        d.order_from = OrderFrom::marker;
        d.notes.push_back("word 12 reads " + hex(marker_be, 4) +
                          " low byte first: a big-endian image, taken high byte first");
    } else {
        d.order = ByteOrder::le;
        d.order_from = OrderFrom::no_marker;
    }
    d.memory = file;
    // Works in place on the copy just made, so the memory comes out low byte first whichever order
    // the file had.
    put_in_order(d.memory, d.order);
}

// At least one byte must have been given, or the first loop would run off the end of the array.
// decode makes sure of it by testing g.any first.
bool check_coverage(const Gathered& g, Decoded& d) {
    std::size_t first = 0;
    while (g.line_of[first] == 0)
        ++first;
    std::size_t last = size - 1;
    while (g.line_of[last] == 0)
        --last;
    for (std::size_t a = first; a <= last; ++a) {
        if (g.line_of[a] != 0) continue;
        // The search for the gap's end needs no bound, as the byte at last was given. With 0x00F
        // and 0x020 given and nothing between, a is 0x010 and b is 0x020, and the error points at
        // the line that gave 0x020.
        std::size_t b = a;
        while (g.line_of[b] == 0)
            ++b;
        return fail(d, g.line_of[b],
                    bytes_are(a, b - 1) +
                        " missing before this record's bytes (a gap in the image); save "
                        "the whole memory again, all 512 bytes");
    }
    // Missing bytes at either end are only noted, while a hole in the middle is refused above.
    const char* erased = " not in the file: taken as erased (0xFF)";
    if (first > 0) d.notes.push_back(bytes_are(0, first - 1) + erased);
    if (last < size - 1) d.notes.push_back(bytes_are(last + 1, size - 1) + erased);
    return true;
}

// s comes in as the start mark, such as ":" or "S1", and the digits are added to it. The checksum
// must already be the last byte of b.
std::string hex_record(std::string s, const std::vector<std::uint8_t>& b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 0xF];
    }
    return s;
}

} // namespace

// Upper and lower case count alike, so PAGER.HEX is Intel HEX. Any other name, or one with no
// extension, is taken as binary, for which decode insists on the exact size.
Format format_of_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    for (const char* e : {".hex", ".ihex", ".ihx"})
        if (ends_with_nocase(path, e)) return Format::ihex;
    for (const char* e : {".srec", ".s19", ".s28", ".s37", ".mot"})
        if (ends_with_nocase(path, e)) return Format::srec;
    return Format::bin;
}

// Takes exact small-letter names only. Anything else gives nullopt, so an unknown name is not
// mistaken for a format.
std::optional<Format> format_named(std::string_view name) {
    if (name == "bin") return Format::bin;
    if (name == "ihex") return Format::ihex;
    if (name == "srec") return Format::srec;
    return std::nullopt;
}

std::optional<ByteOrder> byte_order_named(std::string_view name) {
    if (name == "le") return ByteOrder::le;
    if (name == "be") return ByteOrder::be;
    return std::nullopt;
}

const char* name_of(Format format) {
    switch (format) {
    case Format::ihex:
        return "ihex";
    case Format::srec:
        return "srec";
    case Format::bin:
        break;
    }
    return "bin";
}

const char* name_of(ByteOrder order) {
    return order == ByteOrder::be ? "be" : "le";
}

// Every refusal sets d.error and returns before the memory is filled in. The format is taken as
// given, not worked out from the contents.
Decoded decode(std::string_view file, Format format, std::optional<ByteOrder> forced) {
    Decoded d;
    if (file.empty()) {
        d.error = "the file is empty; a pager image holds 512 bytes (256 words, as read -o "
                  "writes them)";
        return d;
    }
    if (format == Format::bin) {
        if (file.size() != size) {
            d.error = "the file is " + std::to_string(file.size()) +
                      " bytes; a pager image holds exactly 512 (256 words, as read -o writes "
                      "them), or give --format for a HEX or S-record file";
            return d;
        }
        Bytes raw{};
        std::copy(file.begin(), file.end(), raw.begin());
        resolve_order(raw, forced, d);
        return d;
    }
    Gathered g;
    std::size_t end_line = 0, last_line = 0;
    const bool read = format == Format::ihex ? read_ihex(file, g, d, end_line, last_line)
                                             : read_srec(file, g, d, end_line, last_line);
    if (!read) return d;
    if (last_line == 0) {
        d.error = "the file holds no records, only blank lines; check it is the image";
        return d;
    }
    if (end_line == 0) {
        fail(d, last_line,
             std::string("the file ends with no end record (") +
                 (format == Format::ihex ? ":00000001FF" : "S9, S8 or S7") +
                 "): it is cut short; save it again from the programmer");
        return d;
    }
    // A file of nothing but a header and an end record, or of empty data records, stops here.
    if (!g.any) {
        fail(d, end_line,
             "the file gives no memory byte; save the whole memory again, all 512 bytes");
        return d;
    }
    if (!check_coverage(g, d)) return d;
    resolve_order(g.bytes, forced, d);
    return d;
}

std::string refusal(const std::string& source, const Decoded& d) {
    if (d.line == 0) return source + ": " + d.error;
    return source + ":" + std::to_string(d.line) + ": " + d.error;
}

// The memory comes in low byte first, and the swap that decode used gives the file's order again,
// so decoding with the same order returns the same bytes.
std::string encode(const Bytes& memory, Format format, ByteOrder order, int data_bytes) {
    Bytes file = memory;
    put_in_order(file, order);
    if (format == Format::bin) return std::string(file.begin(), file.end());

    // Between 1 and 32 data bytes go into each record, whatever was asked for, so the length
    // always fits its byte.
    const std::size_t step = std::size_t(std::clamp(data_bytes, 1, 32));
    std::string out;
    std::vector<std::uint8_t> b;
    if (format == Format::srec) {
        static constexpr std::string_view header = "pagerprog";
        // The count covers two address bytes, the nine letters and the checksum: 9 + 3 is 12.
        b = {std::uint8_t(header.size() + 3), 0, 0};
        for (char c : header)
            b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(~sum_of(b, b.size())));
        out += hex_record("S0", b) + "\n";
    }
    for (std::size_t a = 0; a < size; a += step) {
        // The last record takes what is left: with 24 bytes each, 21 records reach 504 and the
        // last one holds 8.
        const std::size_t k = std::min(step, size - a);
        // Intel HEX counts the data alone, S-records also the two address bytes and the checksum:
        // 16 data bytes give 0x10 in one and 0x13 in the other. Two address bytes are enough for
        // the whole memory, so no base record is written.
        if (format == Format::ihex)
            b = {std::uint8_t(k), std::uint8_t(a >> 8), std::uint8_t(a & 0xFF), 0};
        else
            b = {std::uint8_t(k + 3), std::uint8_t(a >> 8), std::uint8_t(a & 0xFF)};
        b.insert(b.end(), file.begin() + std::ptrdiff_t(a), file.begin() + std::ptrdiff_t(a + k));
        if (format == Format::ihex) {
            // The cast keeps the low byte, so a sum of 0 gives a checksum of 0 and not 0x100.
            b.push_back(std::uint8_t(0x100 - sum_of(b, b.size())));
            out += hex_record(":", b) + "\n";
        } else {
            b.push_back(std::uint8_t(~sum_of(b, b.size())));
            out += hex_record("S1", b) + "\n";
        }
    }
    // Without an end record decode would refuse the file as cut short.
    out += format == Format::ihex ? ":00000001FF\n" : "S9030000FC\n";
    return out;
}

} // namespace pager::image_file
