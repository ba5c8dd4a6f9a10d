// The commands that need no pager, run as the program runs them, on an
// arbitrary file: show (text and --json), dump, and diff against a copy and
// against what show printed. None of them touches the port. Each ends 0, 2
// (a file refused) or 3 (no pager image, or a difference); a refused file
// prints nothing on stdout and says why on the last line of stderr; what
// show prints, diff reads back as naming the same settings (the image read
// as show read it), and its JSON
// parses; dump is the 32 lines of 8 words; an image is the same as its copy.
//
// The input: its first byte picks the file's name (.bin, .hex, .srec),
// --format and --byte-order; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "app/options.h"
#include "command_run.h"
#include "fuzz_check.h"
#include "image/image_file.h"
#include "support/quiet_world.h"

using namespace pager;

namespace {

// A world without a pager: the commands here must not ask for one.
class NoPager final : public test::QuietWorld {
  public:
    std::string attach(unsigned) override {
        FUZZ_CHECK(!"a command on a file attached the pager");
        return "no pager";
    }
    bool detach() override { return true; }
};

std::string folder() {
    return fuzz::scratch_folder("pagerprog-fuzz-commands");
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    fuzz::put_file(path, data, size);
}

using fuzz::Ran;

Ran run(const std::vector<std::string>& args) {
    NoPager world;
    return fuzz::run_args(args, world);
}

std::size_t lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// 0 or 3 and what it printed, or 2 with nothing on stdout and its reason
// as stderr's last line.
void check_ending(const Ran& r) {
    FUZZ_CHECK(r.status == 0 || r.status == 2 || r.status == 3);
    if (r.status == 2) {
        FUZZ_CHECK(r.out.empty());
        FUZZ_CHECK(r.err.size() > 1 && r.err.back() == '\n');
        const std::size_t end = r.err.rfind('\n', r.err.size() - 2);
        const std::size_t last = end == std::string::npos ? 0 : end + 1;
        FUZZ_CHECK(r.err.compare(last, 11, "pagerprog: ") == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return -1;
    static const char* const endings[] = {".bin", ".hex", ".srec"};
    const unsigned how = data[0];
    const std::string ending = endings[how % 3];
    const std::string image = folder() + "/image" + ending, copy = folder() + "/copy" + ending;
    put(image, data + 1, size - 1);
    put(copy, data + 1, size - 1);
    std::vector<std::string> options;
    if (how & 0x10)
        options.push_back(std::string("--format=") +
                          image_file::name_of(image_file::Format((how >> 2) % 3)));
    if (how & 0x20) options.push_back("--byte-order=be");
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), options.begin(), options.end());
        return args;
    };

    const Ran shown = run(with({"show", image}));
    check_ending(shown);
    if (shown.status == 3) FUZZ_CHECK(shown.out.empty());

    const Ran json = run(with({"show", image, "--json"}));
    FUZZ_CHECK(json.status == shown.status);
    if (json.status == 0) FUZZ_CHECK(nlohmann::json::accept(json.out));

    const Ran dumped = run(with({"dump", image}));
    check_ending(dumped);
    FUZZ_CHECK(dumped.status != 3);
    if (dumped.status == 0) {
        FUZZ_CHECK(lines(dumped.out) == 32);
        FUZZ_CHECK(dumped.out.rfind("000: ", 0) == 0);
    }
    // show refused the file as it stands exactly when dump did.
    FUZZ_CHECK((shown.status == 2) == (dumped.status == 2));

    const Ran same = run(with({"diff", image, copy}));
    check_ending(same);
    FUZZ_CHECK(same.status == (dumped.status == 2 ? 2 : 0));

    if (shown.status == 0) {
        // With --format diff takes every file for an image: the image goes by
        // its format's name instead. A file of 512 bytes is an image too: a
        // comment line more keeps the profile one.
        std::string profile_text = shown.out;
        if (profile_text.size() == 512) profile_text += "#\n";
        const std::string profile = folder() + "/shown.profile";
        put(profile, reinterpret_cast<const std::uint8_t*>(profile_text.data()),
            profile_text.size());
        std::string named = image;
        if (how & 0x10) {
            named = folder() + "/copy" + endings[(how >> 2) % 3];
            put(named, data + 1, size - 1);
        }
        std::vector<std::string> args = {"diff", named, profile};
        if (how & 0x20) args.push_back("--byte-order=be");
        const Ran back = run(args);
        if (back.status != 0)
            std::fprintf(stderr, "diff of show's own text: %d\n%s%s", back.status, back.out.c_str(),
                         back.err.c_str());
        FUZZ_CHECK(back.status == 0);
    }
    return 0;
}
