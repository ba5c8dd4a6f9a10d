// The commands that write a pager, run as the program runs them, on the
// simulated part's pins with faults: write IMAGE (raw, Intel HEX or
// S-record, either byte order, --force), verify IMAGE, and program PROFILE
// (--set, --force, --dry-run, --no-backup), with the adapter pulled after N
// accesses, no pager, a stuck word, a write cycle that never ends, or a
// backups folder that cannot be made. Checked:
// - status 0 from write: the memory is the image; from program: the memory
//   is the profile over what the pager held, and the words the form does not
//   own are as they were; --dry-run and a refused file change nothing;
// - verify of the image is 0 exactly when the memory holds it;
// - a write or program that failed leaves a prefix of the new words in word
//   order (the words before some word new, the rest as they were);
// - whenever a word changed, stderr names the backup, and the backup holds
//   the memory as it was before; without a backup nothing is written.
//
// The input: byte 0 the options, byte 1 the fault, bytes 2 and 3 its number
// (the accesses before the pull, the stuck word), byte 4 which settings the
// profile gives (with byte 5), byte 6 a --set; then the pager's memory (512
// bytes) and the image (512 bytes), each as given (short inputs padded).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "command_run.h"
#include "fuzz_check.h"
#include "hw/hardware.h"
#include "image/fields.h"
#include "image/image_file.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "part_bus.h"
#include "platform/ports.h"
#include "platform/program_end.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#include "support/quiet_world.h"

using namespace pager;

namespace {

struct Faults {
    fuzz::PinFaults pins;
    EepromFaults part;
};

// The pager on the part's pins, the simulated adapter for the start's port
// test; the power-up wait skipped (its time is the same for every input).
class PinWorld final : public test::QuietWorld {
  public:
    PinWorld(const Words& held, const Faults& f)
        : QuietWorld(1766392200), memory(nullptr, f.part, 20, nullptr),
          adapter(SimAdapterOptions{}, &memory), bus(memory, f.pins) {
        for (unsigned n = 0; n < hw::words; ++n)
            memory.load(n, std::uint16_t(held[n]));
        set_ports(&adapter);
        set_bus(&bus);
    }
    ~PinWorld() override {
        set_ports(nullptr);
        set_bus(nullptr);
    }
    std::string attach(unsigned) override { return {}; }
    bool detach() override { return true; }
    Words words() const {
        Words w{};
        for (unsigned n = 0; n < hw::words; ++n)
            w[n] = memory.word(n);
        return w;
    }

    Eeprom93C66 memory;
    SimAdapter adapter;
    fuzz::PartBus bus;
};

// The files of a folder removed (the backups of the last input).
void empty_folder(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ::unlink((path + "/" + e->d_name).c_str());
        ::closedir(d);
    }
}

// The process's folder for the files, with a file where the state folder
// would be: no backup can be made under it.
std::string folder() {
    const std::string dir = fuzz::scratch_folder("pagerprog-fuzz-write");
    static const bool made = [&dir] {
        fuzz::put_file(dir + "/no-state", "", 0);
        return true;
    }();
    (void)made;
    return dir;
}

void put(const std::string& path, const std::string& text) {
    fuzz::put_file(path, text.data(), text.size());
}

// What the last command said, for the report of a broken check.
std::string last_said;
void say_last() {
    std::fputs(last_said.c_str(), stderr);
}
// FUZZ_CHECK with what the last command said.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) say_last();                                                                   \
        FUZZ_CHECK(cond);                                                                          \
    } while (0)

struct Ran : fuzz::Ran {
    Words after;
};

// A signal never comes here: a ProgramExit would end the fuzzer as a crash.
Ran run(const std::vector<std::string>& args, const Words& held, const Faults& f) {
    PinWorld world(held, f);
    clear_pending_signal();
    Ran r{fuzz::run_args(args, world), world.words()};
    last_said = "last command:";
    for (const std::string& a : args)
        last_said += " " + a;
    last_said += "\nstatus " + std::to_string(r.status) + "\n" + r.out + r.err;
    return r;
}

Words words_of(const std::uint8_t* data, std::size_t size, std::size_t at, std::uint16_t pad) {
    Words w{};
    for (unsigned n = 0; n < hw::words; ++n) {
        const std::size_t i = at + 2 * n;
        w[n] = i + 1 < size ? std::uint16_t(data[i] | data[i + 1] << 8) : pad;
    }
    return w;
}

// The backup a command's stderr names ("kept in PATH", up to " (" or the
// line's end), or "".
std::string named_backup(const std::string& err) {
    const std::string mark = "kept in ";
    const std::size_t at = err.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t from = at + mark.size();
    const std::size_t end = err.find_first_of(" \n", from);
    return err.substr(from, end - from);
}

// Words the part failed to take (stuck) count as written.
bool written_as(const Words& mem, const Words& wanted, unsigned n, const EepromFaults& f) {
    if (mem[n] == wanted[n]) return true;
    for (unsigned s : f.stuck_words)
        if (s == n) return true;
    return false;
}

// The new words went out in word order: up to some word the memory holds
// them, from there on what it held.
void check_prefix(const Words& before, const Words& wanted, const Words& mem, const Faults& f) {
    unsigned k = 0;
    while (k < hw::words && written_as(mem, wanted, k, f.part))
        ++k;
    for (unsigned n = k; n < hw::words; ++n)
        CHECK(mem[n] == before[n] || mem[n] == wanted[n]);
    // Past the word that broke off, nothing new (one in flight may be done).
    for (unsigned n = k + 1; n < hw::words; ++n)
        CHECK(mem[n] == before[n]);
}

// A blank memory held nothing to keep: no backup is made of it, so a
// backups folder that cannot take one stops nothing.
bool blank(const Words& mem) {
    for (unsigned n = 0; n < hw::words; ++n)
        if ((mem[n] & 0xFFFF) != 0xFFFF) return false;
    return true;
}

// A run that changed the pager names a backup holding what it held.
void check_backup(const Ran& r, const Words& before, bool no_backup) {
    const std::string path = named_backup(r.err);
    if (blank(before)) {
        CHECK(path.empty());
        return;
    }
    if (r.after != before && !no_backup) CHECK(!path.empty());
    if (path.empty()) return;
    CHECK(!no_backup);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    CHECK(f != nullptr);
    std::uint8_t bytes[hw::bytes + 1];
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    CHECK(got == hw::bytes);
    CHECK(words_of(bytes, got, 0, 0) == before);
}

// The words the form owns; the rest of a pager (its own tables) stays.
bool form_free(unsigned n) {
    return (n >= 179 && n < 224) || (n >= 237 && n < hw::words);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7 || size > 7 + 2 * hw::bytes + 64) return -1;
    const std::uint8_t how = data[0], fault = data[1];
    const unsigned number = unsigned(data[2] | data[3] << 8);
    const std::string dir = folder();
    const bool backup_fails = (how & 0xC0) == 0xC0;
    ::setenv("XDG_STATE_HOME", (dir + (backup_fails ? "/no-state" : "/state")).c_str(), 1);
    empty_folder(dir + "/state/pagerprog/backups");

    Faults f;
    switch (fault % 8) {
    case 4:
        f.pins.unplug_after = 1 + number * 4;
        break; // a read, a write: some 30,000 each
    case 5:
        f.pins.no_pager = true;
        break;
    case 6:
        f.part.stuck_words = {number % hw::words};
        break;
    case 7:
        f.part.never_ready = true;
        break;
    default:
        break;
    }

    // Half the pagers hold settings, and most images are a pager's.
    Words before = words_of(data, size, 7, 0xFFFF);
    if (fault & 0x10) before[word::marker] = valid_marker;
    Words image = words_of(data, size, 7 + hw::bytes, 0xFFFF);
    if (!(fault & 0x20)) image[word::marker] = valid_marker;

    const auto format = image_file::Format(how % 3);
    const auto order = how & 0x04 ? image_file::ByteOrder::be : image_file::ByteOrder::le;
    static const char* const endings[] = {".bin", ".hex", ".srec"};
    const std::string image_path = dir + "/image" + endings[how % 3];
    put(image_path, image_file::encode(image_file::bytes_of_words(image), format, order));
    std::vector<std::string> common = {"--simulate"};
    const bool no_backup = (how & 0xC0) == 0x40;
    if (no_backup) common.push_back("--no-backup");
    const bool force = how & 0x08;
    auto with = [&](std::vector<std::string> args, bool forced) {
        args.insert(args.end(), common.begin(), common.end());
        if (forced) args.push_back("--force");
        return args;
    };
    // The image's byte order told (program reads no image).
    auto of_image = [&](std::vector<std::string> args) {
        if (order == image_file::ByteOrder::be) args.push_back("--byte-order=be");
        return args;
    };
    const bool faulty = fault % 8 >= 4;

    // --- write IMAGE ---------------------------------------------------------
    const Ran w = run(of_image(with({"write", image_path}, force)), before, f);
    CHECK(w.status <= 3);
    const bool pager_image = image[word::marker] == valid_marker;
    if (!pager_image && !force) CHECK(w.status == 2);
    if (w.status == 2 || (backup_fails && !blank(before) && w.status != 0))
        CHECK(w.after == before);
    if (w.status == 0) CHECK(w.after == image);
    if (w.status != 0) check_prefix(before, image, w.after, f);
    check_backup(w, before, no_backup);
    if (!faulty && (!backup_fails || blank(before)) && (pager_image || force)) {
        bool stuck_differs = false;
        for (unsigned s : f.part.stuck_words)
            stuck_differs = stuck_differs || image[s] != before[s];
        CHECK(w.status == (stuck_differs ? 3 : 0));
    }

    // --- verify IMAGE, on what the write left --------------------------------
    const Ran v = run(of_image(with({"verify", image_path}, false)), w.after, Faults{});
    CHECK(v.after == w.after);
    // A read whose backup failed says so at the end: a match is then no success.
    CHECK(v.status == (w.after != image ? 3 : backup_fails && !blank(w.after) ? 1 : 0));

    // --- program PROFILE over what the write left ----------------------------
    Profile given;
    if (const auto p = profile_from_image(image)) given = *p;
    const unsigned which = unsigned(data[4] | data[5] << 8);
    for (int k = 1; k <= profile_fields; ++k)
        if (!(which >> (k - 1) & 1)) given.values[std::size_t(k)].reset();
    const std::string profile_path = dir + "/pager.profile";
    const std::string profile_text = format_shown_profile(given);
    put(profile_path, profile_text);
    std::vector<std::string> args = with({"program", profile_path}, force);
    // A --set of one field's first choice, or of address A.
    const int set_field = 1 + data[6] % profile_fields;
    const Field& sf = fields[std::size_t(set_field)];
    std::string set_value;
    if (data[6] & 0x80) {
        if (sf.kind == Field::Kind::address)
            set_value = std::to_string(8 + number * 31);
        else if (sf.kind == Field::Kind::greeting)
            set_value = "SET" + std::to_string(number % 1000);
        else {
            set_value = sf.choices[number % sf.choices.size()].shown;
            set_value.erase(set_value.find_last_not_of(' ') + 1);
        }
        args.insert(args.end(), {"--set", std::string(sf.key) + "=" + set_value});
    }
    const bool dry = how & 0x10 && !(how & 0x20);
    if (dry) args.push_back("--dry-run");
    const Words held = w.after;
    const Ran p = run(args, held, f);
    CHECK(p.status <= 3);
    if (dry || p.status == 2) CHECK(p.after == held);
    if (backup_fails && !blank(held) && p.status != 0) CHECK(p.after == held);
    // What program should make of the pager: the same profile read back.
    Profile wanted;
    std::vector<std::string> errors;
    CHECK(parse_profile(profile_text, profile_path, wanted, errors));
    std::string e;
    if (!set_value.empty())
        CHECK(set_profile_value(std::string(sf.key) + "=" + set_value, wanted, e));
    const bool valid = held[word::marker] == valid_marker;
    const Words expected = image_from_profile(held, valid, wanted);
    if (!dry && p.status == 0) {
        CHECK(p.after == expected);
        for (unsigned n = 0; n < hw::words; ++n)
            if (form_free(n)) CHECK(p.after[n] == held[n]);
    }
    // A pager without settings is refused (after its backup, which must be made).
    if (!valid && !force && !faulty && (dry || !backup_fails || blank(held))) CHECK(p.status == 3);
    if (!dry && p.status != 0) check_prefix(held, expected, p.after, f);
    check_backup(p, held, no_backup);
    return 0;
}
