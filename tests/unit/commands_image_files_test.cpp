// The commands' image files in other programmers' formats: --format and
// --byte-order on the command line, and load_image / save_image choosing the
// format by the name or the option, the order by the marker word or the
// option, saying what they noticed and naming the file's line they refuse.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/options.h"
#include "commands/files.h"
#include "image/image_file.h"
#include "support/temp_dir.h"

namespace pager {
namespace {

using image_file::ByteOrder;
using image_file::Format;

// Fixture for the tests that need real files. Each case writes its bytes with put, hands
// path(name) to load_image or save_image, and compares the result with sample(), so the one known
// set of words is the reference for loading, refusing and saving alike.
class ImageFiles : public ::testing::Test, protected test::TempDir {
  protected:
    ImageFiles() : TempDir("pagerprog-image-files") {}

    // A pager's words, each different, word 12 the marker.
    static Words sample() {
        // The step 0x0301 is odd, so its first 256 multiples differ modulo 0x10000: word 0 is
        // 0x1234, word 1 is 0x1535, word 2 is 0x1836. The mask is needed because the sum passes
        // 0xFFFF well before the last word. A word loaded into the wrong place therefore shows.
        Words w{};
        for (unsigned n = 0; n < w.size(); ++n)
            w[n] = (0x1234 + 0x0301 * n) & 0xFFFF;
        // Replaces the 0x3640 the pattern gives here. The marker reads 0xA55A when its bytes are
        // swapped, and that difference is what lets load_image find the byte order without being
        // told.
        w[12] = 0x5AA5;
        return w;
    }
    // Builds the expected file bytes straight from the encoder. data_bytes is the number of data
    // bytes in one record of the text formats; with 16, an HEX file of the 512 bytes has 32 data
    // records and an end record.
    static std::string file(Format f, ByteOrder o, int data_bytes = 16) {
        return image_file::encode(image_file::bytes_of_words(sample()), f, o, data_bytes);
    }
};

// An option left out must stay nullopt rather than become a default. load_image can then still
// pick the format from the name and the order from the marker word, which a filled-in default
// would override.
TEST(ImageFileOptions, FormatAndByteOrderGoToTheImageCommands) {
    struct Case {
        std::vector<std::string> args;
        std::optional<Format> format;
        std::optional<ByteOrder> order;
    } const cases[] = {
        {{"write", "a.bin"}, std::nullopt, std::nullopt},
        {{"write", "a.txt", "--format=ihex"}, Format::ihex, std::nullopt},
        {{"verify", "a", "--format=srec", "--byte-order=be"}, Format::srec, ByteOrder::be},
        {{"show", "a.hex", "--byte-order=le"}, std::nullopt, ByteOrder::le},
        {{"show", "a", "--format=bin"}, Format::bin, std::nullopt},
        {{"read", "-o", "x", "--format=ihex", "--byte-order=be"}, Format::ihex, ByteOrder::be},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse_options(c.args);
        ASSERT_EQ(r.error, "") << c.args[0];
        EXPECT_EQ(r.options.format, c.format) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.options.byte_order, c.order) << c.args[0] << " " << c.args.back();
    }
}

// The expected texts are fragments, looked up anywhere in the error. The last case passes a
// terminal escape sequence as the value: the message must spell it as \x1b, so that printing the
// error cannot act on the user's terminal.
TEST(ImageFileOptions, BadUseIsOneLineNamingIt) {
    struct Case {
        std::vector<std::string> args;
        const char* names;
    } const cases[] = {
        {{"write", "a", "--format=intel"}, "--format needs bin, ihex or srec, not 'intel'"},
        {{"write", "a", "--format=IHEX"}, "not 'IHEX'"},
        {{"write", "a", "--format="}, "--format needs a value"},
        {{"write", "a", "--byte-order=big"}, "--byte-order needs le (low byte first) or be"},
        {{"write", "a", "--byte-order"}, "--byte-order needs a value"},
        {{"write", "a", "--format=bin", "--format=srec"}, "--format is given more than once"},
        {{"write", "a", "--byte-order=le", "--byte-order=be"},
         "--byte-order is given more than once"},
        {{"--format=ihex"},
         "--format belongs to read, write, verify, show, diff, dump and restore, not to the form"},
        {{"program", "p", "--byte-order=be"},
         "belongs to read, write, verify, show, diff, dump and restore, not to program"},
        // Nothing to read or write as an image: the option is a mistake.
        {{"show", "--format=ihex"}, "--format is for an image file: show IMAGE"},
        {{"read", "--byte-order=be"}, "--byte-order is for an image file: read -o IMAGE"},
        {{"write", "a", "--format=\033[2J"}, "not '\\x1b[2J'"},
    };
    for (const Case& c : cases) {
        const ParseResult r = parse_options(c.args);
        // The two checks that follow hold for each case, not only the escape one: the error stays
        // on one line and carries no raw escape byte.
        EXPECT_NE(r.error.find(c.names), std::string::npos) << "error: " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\033'), std::string::npos) << r.error;
    }
}

// Runs each format in both orders through load_image with the names, options and notes a user
// could meet. The words must come out the same, and a note is due only when the order was found
// from the marker, not when it was low byte first or forced by the option.
TEST_F(ImageFiles, EveryFormAndOrderLoadsAsTheSameWords) {
    struct Case {
        const char* name;
        Format format;
        ByteOrder order;
        ImageFormat how;
        const char* note; // said on stderr, or nothing
    } const cases[] = {
        {"le.bin", Format::bin, ByteOrder::le, {}, nullptr},
        {"be.bin", Format::bin, ByteOrder::be, {}, "word 12 reads 0xA55A low byte first"},
        {"le.hex", Format::ihex, ByteOrder::le, {}, nullptr},
        {"be.IHX", Format::ihex, ByteOrder::be, {}, "big-endian"},
        {"be.s19", Format::srec, ByteOrder::be, {}, "big-endian"},
        {"le.mot", Format::srec, ByteOrder::le, {}, nullptr},
        // The option over the name.
        {"dump.txt", Format::ihex, ByteOrder::le, {Format::ihex, {}}, nullptr},
        {"dump.hex", Format::srec, ByteOrder::be, {Format::srec, {}}, "big-endian"},
        {"dump.srec", Format::bin, ByteOrder::le, {Format::bin, {}}, nullptr},
        // A forced order is no finding, and says nothing.
        {"forced.bin", Format::bin, ByteOrder::be, {{}, ByteOrder::be}, nullptr},
        // HEX written with one byte a record runs past 4 KiB.
        {"long.hex", Format::ihex, ByteOrder::le, {}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        // One data byte a record makes a line of 14 characters with its newline, so 512 records
        // and the 12 of the end record give 7180 bytes. With 16 bytes a record the same image
        // takes only 1420.
        put(name, file(c.format, c.order, name == "long.hex" ? 1 : 16));
        Words w{};
        std::vector<std::string> notes;
        const auto p = load_image(path(name), w, c.how, &notes);
        ASSERT_FALSE(p) << name << ": " << p->line;
        EXPECT_EQ(w, sample()) << name;
        if (c.note) {
            ASSERT_EQ(notes.size(), 1u) << name;
            // rfind with position 0 can match only at the start, so this asks that the note begins
            // with the file's path.
            EXPECT_EQ(notes[0].rfind(path(name) + ": ", 0), 0u) << notes[0];
            EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
        } else {
            EXPECT_TRUE(notes.empty()) << name << ": " << notes[0];
        }
    }
    EXPECT_GT(get("long.hex").size(), 4096u);
}

// A forced order wins over the marker: the load succeeds although word 12 comes out as 0xA55A.
// Word 0, stored as the bytes 12 34, is read low byte first and becomes 0x3412.
TEST_F(ImageFiles, AnOrderForcedTheWrongWaySwapsEveryWord) {
    put("be.bin", file(Format::bin, ByteOrder::be));
    Words w{};
    ASSERT_FALSE(load_image(path("be.bin"), w, {{}, ByteOrder::le}));
    for (unsigned n = 0; n < w.size(); ++n)
        ASSERT_EQ(w[n], ((sample()[n] & 0xFF) << 8) | (sample()[n] >> 8)) << "word " << n;
}

// A refusal must name the file, and the line where there is one, and must leave the caller's words
// as they were. The cases damage one good HEX file or hand a file to the wrong decoder.
TEST_F(ImageFiles, RefusalsNameTheFileAndItsLine) {
    std::string hex = file(Format::ihex, ByteOrder::le);
    const std::size_t third = hex.find('\n', hex.find('\n') + 1) + 1; // line 3 starts here
    std::string bad_sum = hex;
    char& sum = bad_sum[hex.find('\n', third) - 1];
    sum = sum == '0' ? '1' : '0';
    std::string no_end = hex.substr(0, hex.rfind(":00000001FF"));
    struct Case {
        const char* name;
        std::string bytes;
        ImageFormat how;
        std::string starts; // the line starts so, after the path
    } const cases[] = {
        {"sum.hex", bad_sum, {}, ":3: checksum"},
        {"end.hex", no_end, {}, ":32: the file ends with no end record"},
        {"empty.hex", "", {}, ": the file is empty"},
        // A HEX file taken raw by its name: the size says what is wrong.
        {"hex.bin", hex, {}, ": the file is 1420 bytes; a pager image holds exactly 512"},
        {"raw.srec", file(Format::bin, ByteOrder::le), {}, ":1: not an S-record"},
        {"hex.dat", hex, {Format::srec, {}}, ":1: not an S-record"},
    };
    for (const Case& c : cases) {
        put(c.name, c.bytes);
        Words w{};
        // A filler that differs from sample()'s word 0, 0x1234, so a decoder that stored words
        // before it found the fault would be seen below.
        w.fill(0x1111);
        const auto p = load_image(path(c.name), w, c.how);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->status, ExitStatus::usage) << c.name;
        EXPECT_EQ(p->line.rfind(path(c.name) + c.starts, 0), 0u) << p->line;
        EXPECT_EQ(p->line.find('\n'), std::string::npos) << p->line;
        EXPECT_EQ(w[0], 0x1111u) << c.name << ": a refused file changed the words";
    }
    // Larger than any image of 512 bytes can be.
    put("huge.hex", std::string(70000, '\n'));
    Words w{};
    // 70000 newlines exceed the 65536 byte limit, and the refusal is about the size, not about the
    // content of a line.
    const auto p = load_image(path("huge.hex"), w);
    ASSERT_TRUE(p);
    EXPECT_NE(p->line.find("is larger than 65536 bytes"), std::string::npos) << p->line;
}

// save_image reports by a string, empty on success, while load_image reports by an optional that
// is empty on success. The saved bytes must equal the encoder's own output, and loading them with
// the same name and options must give the words back.
TEST_F(ImageFiles, SavedInTheFormatOfTheNameOrTheOptionAndTheOrderAsked) {
    struct Case {
        const char* name;
        ImageFormat how;
        Format format;
        ByteOrder order;
    } const cases[] = {
        {"x.bin", {}, Format::bin, ByteOrder::le},
        {"x.hex", {}, Format::ihex, ByteOrder::le},
        {"x.S28", {}, Format::srec, ByteOrder::le},
        {"y.bin", {{}, ByteOrder::be}, Format::bin, ByteOrder::be},
        {"y.srec", {{}, ByteOrder::be}, Format::srec, ByteOrder::be},
        {"dump", {Format::ihex, ByteOrder::be}, Format::ihex, ByteOrder::be},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(save_image(path(c.name), sample(), c.how), "") << c.name;
        EXPECT_EQ(get(c.name), file(c.format, c.order)) << c.name;
#ifndef _WIN32 // Windows has no file modes: the profile's folders stand in
        struct stat st {};
        ASSERT_EQ(::stat(path(c.name).c_str(), &st), 0);
        // The image is readable and writable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
#endif
        // And back, by the same name and options.
        Words w{};
        ASSERT_FALSE(load_image(path(c.name), w, c.how)) << c.name;
        EXPECT_EQ(w, sample()) << c.name;
    }
}

} // namespace
} // namespace pager
