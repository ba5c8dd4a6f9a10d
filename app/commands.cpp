#include "app/commands.h"
#include "app/compose.h"
#include "hw/hardware.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "control/control.h"
#include "image/image.h"
#include "image/layout.h"
#include "image/settings.h"
#include "link/link.h"
#include "platform/ports.h"
#include "platform/program_end.h"

namespace pager {

namespace {
constexpr unsigned power_up_ms = 2000;

// The phase and the words done as a bar on a terminal's stderr.
class Progress {
  public:
    Progress(std::FILE* err, bool on) : err_(err), on_(on) {}
    ~Progress() { clear(); }
    void phase(const char* name, unsigned total) {
        name_ = name;
        total_ = total;
        words(0);
    }
    void words(unsigned done) {
        if (!on_) return;
        constexpr unsigned width = 32;
        std::string bar;
        if (total_) {
            const unsigned filled = done * width / total_;
            bar = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                  std::to_string(done) + "/" + std::to_string(total_);
        }
        std::fprintf(err_, "\r%-14s%s\033[K", name_, bar.c_str());
        std::fflush(err_);
        shown_ = true;
    }
    void clear() {
        if (!shown_) return;
        std::fprintf(err_, "\r\033[K");
        std::fflush(err_);
        shown_ = false;
    }

  private:
    std::FILE* err_;
    bool on_;
    const char* name_ = "";
    unsigned total_ = 0;
    bool shown_ = false;
};

// A failure of one pager: the status and the line that says it.
struct Failure {
    int status;
    std::string message;
};

Words current_image() {
    Words w{};
    for (std::size_t n = 0; n < w.size(); ++n)
        w[n] = eeprom[n] & 0xFFFF;
    return w;
}

// Where what the pager holds differs from what it should: how many words, the first.
struct Difference {
    unsigned count = 0;
    unsigned first = 0;
};
Difference compare_words(std::span<const std::uint32_t> held,
                         std::span<const std::uint32_t> wanted) {
    Difference d;
    for (std::uint32_t n = 0; n < hw::words; ++n)
        if ((held[n] & 0xFFFF) != (wanted[n] & 0xFFFF)) {
            if (!d.count) d.first = n;
            ++d.count;
        }
    return d;
}

std::string hex4(std::uint32_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", unsigned(v & 0xFFFF));
    return b;
}

// One pager on the adapter: claimed, found, powered and waited for; the lines
// idle again and the port let go when it ends.
class Session {
  public:
    Session(CommandWorld& world, Progress& progress) : world_(world), progress_(progress) {
        transfer_progress = [this](unsigned done) { progress_.words(done); };
    }
    // Reached early only by a signal or an error: the lines go idle without
    // another look at the signal (which would throw again here).
    ~Session() {
        transfer_progress = nullptr;
        if (powered_ && lptdata) ports().out(lptdata, 0);
        if (attached_) (void)world_.detach();
    }

    // "" or the failure to report.
    std::optional<Failure> open(unsigned index) {
        std::string e = world_.attach(index);
        if (!e.empty()) return Failure{world_.attach_status(), e};
        attached_ = true;
        if (!find_adapter(world_.probe_bases()))
            return Failure{1, "no adapter answers on the parallel port; connect it (and the "
                              "pager), or name its port with --port"};
        preset_lines();
        raise_upper_lines();
        powered_ = true;
        progress_.phase("power-up wait", 0);
        world_.wait_ms(power_up_ms);
        ports().idle_ns(std::uint64_t(power_up_ms) * 1'000'000); // a simulated clock moves on
        return std::nullopt;
    }

    // The whole memory into `words`; false when the adapter went away meanwhile.
    bool read_all(Words& words, const char* phase = "read") {
        progress_.phase(phase, hw::words);
        eeprd();
        progress_.words(hw::words);
        words = current_image();
        return adapter_present();
    }

    // The chosen words of `image` written; false on a write cycle that never ended.
    bool write(const Words& image, const std::vector<std::uint32_t>& which) {
        for (std::size_t n = 0; n < image.size(); ++n)
            eeprom[n] = image[n];
        progress_.phase("write", unsigned(which.size()));
        return eepwr_words(which);
    }

    // All 256 words read back and compared; "" or the difference.
    std::string verify(const Words& image) {
        progress_.phase("verify", hw::words);
        checkwrite();
        progress_.words(hw::words);
        const bool plugged = adapter_present();
        lost_ = !plugged;
        const auto [differ, first] = compare_words(write_check, image);
        if (!plugged) return "the adapter stopped answering during the check; connect it again";
        if (!differ) return {};
        return std::to_string(differ) + " of 256 words differ (first: word " +
               std::to_string(first) + " holds " + hex4(write_check[first]) + ", expected " +
               hex4(image[first]) + ")";
    }

    // The adapter stopped answering by the end of the check.
    bool lost() const { return lost_; }

    // Lines idle and the port let go: false on a file's or the port's
    // failure (already said).
    bool close() {
        close_lines();
        attached_ = false;
        progress_.clear();
        return world_.detach();
    }

  private:
    void close_lines() {
        if (!powered_) return;
        powered_ = false;
        lower_upper_lines();
        clear_port();
    }
    CommandWorld& world_;
    Progress& progress_;
    bool attached_ = false;
    bool powered_ = false;
    bool lost_ = false;
};

std::string invalid_line(const Words& w) {
    return "the pager's memory holds no settings (word 12 is " + hex4(w[word::marker]) +
           ", not 0x5AA5): a blank pager or another model";
}

// The state a command keeps across its pagers: backups and late lines.
struct Run {
    const Options& o;
    CommandWorld& world;
    std::FILE* out;
    std::FILE* err;
    Progress progress;
    std::vector<std::string> late; // lines for the end (backups that failed)
    bool out_failed = false;
    Run(const Options& opt, CommandWorld& w, std::FILE* o_, std::FILE* e)
        : o(opt), world(w), out(o_), err(e), progress(e, !opt.quiet && w.err_is_terminal()) {}

    void say(const std::string& line) {
        progress.clear();
        std::fprintf(err, "pagerprog: %s\n", printable(line).c_str()); // names may hold ESC
    }
    // "" when no backup was asked for or it failed (the failure kept for the end).
    std::string backup(const Words& w) {
        if (o.no_backup) return {};
        std::string path;
        std::string e = save_backup(w, world.now(), path);
        if (!e.empty()) late.push_back(e + " (the operation went on without it)");
        return path;
    }
    int finish(int status) {
        progress.clear();
        for (const std::string& l : late)
            std::fprintf(err, "pagerprog: %s\n", printable(l).c_str());
        if (!late.empty() && status == 0) status = 1;
        // Results lost to a full disk or a closed pipe are not a success.
        errno = 0;
        const bool flushed = std::fflush(out) == 0;
        if ((!flushed || std::ferror(out)) && !out_failed) {
            out_failed = true;
            const int e = !flushed && errno ? errno : EIO;
            std::fprintf(err,
                         "pagerprog: cannot write the results to standard output: %s; send "
                         "them to a file or pipe that takes them\n",
                         std::strerror(e));
            if (status == 0) status = 1;
        }
        return status;
    }
};

// The command's IMAGE into `w`; the run's status when it cannot be read.
std::optional<int> load_image_file(Run& r, Words& w) {
    bool bad = false;
    const std::string e = load_image(*r.o.file, w, bad);
    if (e.empty()) return std::nullopt;
    r.say(e);
    return r.finish(bad ? 2 : 1);
}

int print_profile(Run& r, const Profile& p) {
    const std::string text = r.o.json ? profile_json(p) : format_profile(p, "no name on the form");
    std::fputs(text.c_str(), r.out);
    return 0;
}

// read and show of the pager, and verify: one whole-memory read.
int read_pager(Run& r, const Words* expected, const std::string& expected_name) {
    Session s(r.world, r.progress);
    if (auto f = s.open(0)) {
        r.say(f->message);
        return r.finish(f->status);
    }
    Words words{};
    const bool plugged = s.read_all(words);
    const bool files_ok = s.close();
    if (!plugged) {
        r.say("the adapter stopped answering during the read; connect it again and repeat");
        return r.finish(1);
    }
    r.backup(words);
    if (r.o.output) {
        std::string se = save_image(*r.o.output, words);
        if (!se.empty()) {
            r.say(se);
            return r.finish(1);
        }
    }
    if (expected) {
        const auto [differ, first] = compare_words(words, *expected);
        if (differ) {
            r.say("the pager differs from " + expected_name + " in " + std::to_string(differ) +
                  " of 256 words (first: word " + std::to_string(first) + " holds " +
                  hex4(words[first]) + ", the image " + hex4((*expected)[first]) +
                  "); to put the image on it: pagerprog write " + expected_name);
            return r.finish(3);
        }
        std::fprintf(r.out, "the pager holds %s (256 words)\n", expected_name.c_str());
        return r.finish(files_ok ? 0 : 1);
    }
    auto p = profile_of_image(words);
    if (!p) {
        r.say(invalid_line(words) +
              (r.o.output ? "; the image was saved all the same" : "; save it with read -o IMAGE"));
        return r.finish(3);
    }
    print_profile(r, *p);
    return r.finish(files_ok ? 0 : 1);
}

int write_image(Run& r, const Words& image) {
    Session s(r.world, r.progress);
    if (auto f = s.open(0)) {
        r.say(f->message);
        return r.finish(f->status);
    }
    Words before{};
    if (!s.read_all(before, "read")) {
        s.close();
        r.say("the adapter stopped answering during the read; nothing was written; connect it "
              "again and repeat");
        return r.finish(1);
    }
    r.backup(before);
    std::vector<std::uint32_t> all(hw::words);
    for (std::uint32_t n = 0; n < hw::words; ++n)
        all[n] = n;
    const bool ready = s.write(image, all);
    const std::string diff = s.verify(image);
    const bool files_ok = s.close();
    if (s.lost()) {
        // Pulled, say: a device error, whatever the write cycles looked like.
        r.say("the adapter stopped answering during the write; the pager may hold part of the "
              "image: connect it again and write again");
        return r.finish(1);
    }
    if (!diff.empty() || !ready) {
        r.say(std::string(ready ? "" : "a write cycle never ended; ") +
              "the pager does not hold the image: " + (diff.empty() ? "see above" : diff) +
              "; check the pager's seat in the adapter and write again");
        // The adapter itself failed (pulled, say): a device error.
        return r.finish(files_ok ? 3 : 1);
    }
    std::fprintf(r.out, "written and verified: %s (256 words)\n", r.o.file->c_str());
    return r.finish(files_ok ? 0 : 1);
}

// One pager of `program`: the line for the log and the status.
struct PagerResult {
    int status = 0;
    std::string message; // failure, or empty
    std::string backup;
    unsigned written = 0;
    std::string address; // address A the pager holds now (or held, if refused)
};

PagerResult program_pager(Run& r, const Profile& profile, unsigned index) {
    PagerResult res;
    Session s(r.world, r.progress);
    if (auto f = s.open(index)) return {f->status, f->message, {}, 0, {}};
    Words before{};
    if (!s.read_all(before)) {
        s.close();
        return {1,
                "the adapter stopped answering during the read; nothing was written: connect it "
                "again and program it again",
                {},
                0,
                {}};
    }
    res.backup = r.backup(before);
    // A blank pager (or another model) holds no address to name.
    if (const std::uint32_t a = unpack_address(before[0], before[1]); a <= highest_address)
        res.address = std::to_string(a);
    const bool valid = before[word::marker] == valid_marker;
    if (!valid && !r.o.force) {
        s.close();
        return {3,
                invalid_line(before) + "; nothing was written (--force programs it, keeping its "
                                       "other words)",
                res.backup, 0, res.address};
    }
    const Words image = program_image(before, valid, profile);
    res.address = std::to_string(unpack_address(image[0], image[1]));
    std::vector<std::uint32_t> differ;
    for (std::uint32_t n = 0; n < hw::words; ++n)
        if (image[n] != before[n]) differ.push_back(n);
    const bool ready = differ.empty() || s.write(image, differ);
    const std::string diff = s.verify(image);
    const bool files_ok = s.close();
    res.written = unsigned(differ.size());
    if (s.lost()) {
        res.status = 1;
        res.message = "the adapter stopped answering during the write; the pager may hold part "
                      "of the profile: connect it again and program it again";
    } else if (!ready || !diff.empty()) {
        // The adapter itself failing (pulled, say) is a device error.
        res.status = files_ok ? 3 : 1;
        res.message = std::string(ready ? "" : "a write cycle never ended; ") +
                      "the pager does not hold what was written: " +
                      (diff.empty() ? std::string("the write stopped") : diff) +
                      "; check the pager's seat in the adapter and program it again";
    } else if (!files_ok) {
        res.status = 1;
        res.message = "the pager was programmed, but its memory file or the trace failed (see "
                      "the line above)";
    }
    return res;
}

std::string iso_time(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return b;
}

int program(Run& r) {
    // Everything is checked before the port is touched.
    std::string text;
    bool bad = false;
    std::string e = load_text(*r.o.file, text, bad);
    if (!e.empty()) {
        r.say(e);
        return r.finish(bad ? 2 : 1);
    }
    Profile profile;
    if (!parse_profile(text, *r.o.file, profile, e)) {
        r.say(e);
        return r.finish(2);
    }
    for (const std::string& s : r.o.sets)
        if (!set_profile_value(s, profile, e)) {
            r.say(e);
            return r.finish(2);
        }
    const unsigned count = r.o.count.value_or(1);
    const bool batch = r.o.count.has_value();
    std::uint32_t base = 0;
    if (batch) {
        if (!profile.values[1]) {
            r.say("a batch counts up from the profile's address_a, and " + *r.o.file +
                  " has none; add address_a = ... or --set address_a=...");
            return r.finish(2);
        }
        base = std::uint32_t(std::stoul(*profile.values[1]));
        if (base == 0) {
            r.say("a batch counts up from address_a, and it is 0 (not used); give the first "
                  "pager's address");
            return r.finish(2);
        }
        const std::uint64_t last = base + std::uint64_t(count - 1) * *r.o.step;
        if (last > highest_address) {
            r.say("pager " + std::to_string(count) + " of the batch would get address " +
                  std::to_string(last) + ", beyond " + std::to_string(highest_address) +
                  "; use a smaller --count or --step");
            return r.finish(2);
        }
        if (!r.world.can_ask()) {
            r.say("a batch asks on the terminal before each pager, and there is none; run it in "
                  "a terminal");
            return r.finish(2);
        }
    }
    std::FILE* log = nullptr;
    if (r.o.log) {
        struct stat st {};
        // A device, FIFO (whose open would wait for a reader) or folder: refused unopened.
        if (::stat(r.o.log->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            r.say("log " + *r.o.log +
                  " exists and is not a regular file; name a new file or a "
                  "plain one for --log");
            return r.finish(2);
        }
        int fd = ::open(r.o.log->c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            r.say("cannot open log " + *r.o.log + ": " +
                  (fd < 0 ? std::strerror(errno) : "not a regular file") +
                  "; name a file the log can be written to");
            if (fd >= 0) ::close(fd);
            return r.finish(1);
        }
        log = ::fdopen(fd, "a");
        if (st.st_size == 0) std::fputs("time,index,address_a,result,backup\n", log);
        std::fflush(log);
    }

    unsigned ok = 0, failed = 0, done = 0;
    int status = 0;
    for (unsigned k = 1; k <= count; ++k) {
        Profile p = profile;
        std::uint32_t address = base;
        if (batch) {
            address = base + (k - 1) * *r.o.step;
            p.values[1] = std::to_string(address);
            r.progress.clear();
            auto answer = r.world.ask("Connect pager " + std::to_string(k) + " of " +
                                      std::to_string(count) + " and press Enter (q to stop)");
            if (!answer || *answer == "q" || *answer == "Q") break;
        }
        PagerResult res = program_pager(r, p, batch ? k : 0);
        ++done;
        if (res.status == 0) {
            ++ok;
            const std::string who =
                batch ? "pager " + std::to_string(k) + " of " + std::to_string(count) + ": "
                      : std::string();
            std::fprintf(r.out, "%sprogrammed, address A %s, %u word%s written, 256 verified\n",
                         who.c_str(), res.address.c_str(), res.written,
                         res.written == 1 ? "" : "s");
            std::fflush(r.out);
        } else {
            ++failed;
            r.say((batch ? "pager " + std::to_string(k) + " of " + std::to_string(count) + ": "
                         : std::string()) +
                  res.message);
            if (status == 0 || res.status == 3) status = res.status;
        }
        if (log) {
            std::string line = csv_field(iso_time(r.world.now())) + "," + std::to_string(k) + "," +
                               csv_field(batch ? std::to_string(address) : res.address) + "," +
                               csv_field(res.status == 0 ? "ok" : "failed: " + res.message) + "," +
                               csv_field(res.backup) + "\n";
            if (std::fputs(line.c_str(), log) < 0 || std::fflush(log) != 0)
                r.late.push_back("cannot write log " + *r.o.log + ": " + std::strerror(errno));
        }
        if (res.status != 0 && batch && r.o.stop_on_error) break;
    }
    if (log && std::fclose(log) != 0)
        r.late.push_back("cannot write log " + *r.o.log + ": " + std::strerror(errno));
    if (batch) {
        std::fprintf(r.out, "batch: %u of %u pagers programmed, %u failed, %u not done\n", ok,
                     count, failed, count - done);
        if (failed) status = 3;
    }
    return r.finish(status);
}
} // namespace

std::optional<Profile> profile_of_image(const Words& words) {
    if (words[word::marker] != valid_marker) return std::nullopt;
    reset_settings();
    for (std::size_t n = 0; n < words.size(); ++n)
        eeprom[n] = words[n] & 0xFFFF;
    take_addresses();
    take_greeting_words();
    take_settings();
    follow_spf_word();
    return profile_of_settings();
}

Words program_image(const Words& read, bool valid, const Profile& p) {
    reset_settings();
    for (std::size_t n = 0; n < read.size(); ++n)
        eeprom[n] = read[n] & 0xFFFF;
    take_addresses();
    if (valid) { // what F4 takes and shows
        take_greeting_words();
        take_settings();
        follow_spf_word();
    }
    apply_profile(p);
    fill_image();
    put_greeting_block();
    return current_image();
}

namespace {
// Two names of one file: the same inode when both exist, else the same place.
bool same_path(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    const bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    std::error_code ca_error, cb_error;
    const auto ca = std::filesystem::weakly_canonical(a, ca_error);
    const auto cb = std::filesystem::weakly_canonical(b, cb_error);
    return !ca_error && !cb_error && ca == cb;
}
} // namespace

std::string check_output(const std::string& path) {
    struct stat st {};
    // The image goes in by a rename: a device, FIFO or folder there would be
    // replaced by a plain file.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "image file '" + path +
               "' exists and is not a regular file; name a new file or a plain one for -o";
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "image file '" + path + "': its folder '" + folder +
               "' does not exist; create it or name another";
    return {};
}

std::string check_distinct_files(const Options& o) {
    struct File {
        std::string what, path;
        bool image_may_replace = false;
    };
    std::vector<File> files;
    if (o.output) files.push_back({"-o", *o.output});
    if (o.trace) files.push_back({"--trace", *o.trace});
    if (o.log) files.push_back({"--log", *o.log});
    const std::size_t written = files.size();
    if (o.file)
        files.push_back({o.command == Command::program ? "the profile" : "the image", *o.file});
    for (const BackEndFile& f : back_end_files(o))
        files.push_back({f.option, f.path, f.image_may_replace});
    for (std::size_t i = 0; i < written; ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            // read -o of the memory file writes the same 512 bytes, after the memory is let go.
            if (files[i].what == "-o" && files[j].image_may_replace) continue;
            if (same_path(files[i].path, files[j].path))
                return files[i].what + " and " + files[j].what + " name the same file '" +
                       files[i].path + "'; give each its own";
        }
    return {};
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int run_command(const Options& o, CommandWorld& world, std::FILE* out, std::FILE* err) {
    Run r(o, world, out, err);
    try {
        // Nothing a run writes may be what it reads, or another of its outputs.
        if (std::string e = check_distinct_files(o); !e.empty()) {
            r.say(e);
            return r.finish(2);
        }
        switch (o.command) {
        case Command::read:
            if (o.output) {
                std::string e = check_output(*o.output);
                if (!e.empty()) {
                    r.say(e);
                    return r.finish(2);
                }
            }
            return read_pager(r, nullptr, {});
        case Command::show:
            if (o.file) {
                Words w{};
                if (auto status = load_image_file(r, w)) return *status;
                auto p = profile_of_image(w);
                if (!p) {
                    r.say(invalid_line(w) + " in " + *o.file + "; show reads images of pagers");
                    return r.finish(3);
                }
                return r.finish(print_profile(r, *p));
            }
            return read_pager(r, nullptr, {});
        case Command::verify:
        case Command::write: {
            Words w{};
            if (auto status = load_image_file(r, w)) return *status;
            return o.command == Command::verify ? read_pager(r, &w, *o.file) : write_image(r, w);
        }
        case Command::program:
            return program(r);
        default:
            return 2;
        }
    } catch (const ProgramExit& e) {
        // A signal: the bus goes idle without another poll of the signal.
        if (lptdata) ports().out(lptdata, 0);
        (void)world.detach();
        r.progress.clear();
        if (!e.message.empty()) std::fprintf(err, "pagerprog: %s\n", printable(e.message).c_str());
        for (const std::string& l : r.late)
            std::fprintf(err, "pagerprog: %s\n", printable(l).c_str());
        throw;
    }
}

} // namespace pager
