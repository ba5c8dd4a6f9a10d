#include "app/session.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "commands/compare.h"
#include "commands/files.h"
#include "control/control.h"
#include "hw/hardware.h"
#include "image/layout.h"
#include "image/programming.h"
#include "link/link.h"
#include "platform/hex.h"
#include "platform/parse.h"
#include "platform/ports.h"
#include "platform/program_end.h"

namespace pager {

namespace {
constexpr unsigned power_up_ms = 2000;

// How this run's image files are read and written (--format, --byte-order).
ImageFormat image_format(const Options& o) {
    return {o.format, o.byte_order};
}
} // namespace

void Progress::phase(const char* name, unsigned total) {
    name_ = name;
    total_ = total;
    // Draws the phase at zero straight away, so its name shows before the first count comes in.
    words(0);
}

void Progress::words(unsigned done) {
    if (!on_) return;
    constexpr unsigned width = 32;
    std::string bar;
    // A total of 0 marks a phase without a count, such as the power-up wait: only the name is
    // drawn, and the division below is never by zero.
    if (total_) {
        // 64 of 256 words gives 64 * 32 / 256 = 8 '#' and 24 '.'. `done` must not pass total_, or
        // the unsigned width - filled wraps to a huge string length.
        const unsigned filled = done * width / total_;
        bar = " [" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
              std::to_string(done) + "/" + std::to_string(total_);
    }
    std::fprintf(err_, "\r%-14s%s\033[K", name_, bar.c_str());
    std::fflush(err_);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fprintf(err_, "\r\033[K");
    std::fflush(err_);
    shown_ = false;
}

Session::Session(CommandWorld& world, Progress& progress) : world_(world), progress_(progress) {
    // The hook is shared and captures `this`, so only one session may live at a time, and the
    // destructor has to unhook it.
    transfer_progress = [this](unsigned done) { progress_.words(done); };
}

Session::~Session() {
    transfer_progress = nullptr;
    // After close() both flags are false, so neither of these two steps is done twice.
    if (powered_ && lptdata) ports().out(lptdata, 0);
    if (attached_) (void)world_.detach();
}

std::optional<Problem> Session::open(unsigned index) {
    std::string e = world_.attach(index);
    if (!e.empty()) return Problem{e, world_.attach_status()};
    attached_ = true;
    // Until the wait is over no instruction has reached the pager: a signal
    // here leaves it as it was.
    try {
        if (auto p = world_.find()) return p;
        world_.adapter_found();
        preset_lines();
        raise_upper_lines();
        powered_ = true;
        progress_.phase("power-up wait", 0);
        world_.wait_ms(power_up_ms);
    } catch (ProgramExit& e) {
        if (e.message.empty()) e.message = power_up_stop(e.status);
        throw;
    }
    ports().idle_ns(std::uint64_t(power_up_ms) * 1'000'000); // a simulated clock moves on
    return std::nullopt;
}

bool Session::read_all(Words& words, const char* phase) {
    progress_.phase(phase, hw::words);
    words = read_words();
    progress_.words(hw::words);
    // `words` is filled in either case; on false the caller must not use it.
    return adapter_present();
}

bool Session::write(const Words& image, const std::vector<std::uint32_t>& which) {
    progress_.phase("write", unsigned(which.size()));
    return write_words(image, which);
}

WriteTold Session::write_told(const Words& image, const std::vector<std::uint32_t>& which,
                              const Words& held) {
    progress_.phase("write", unsigned(which.size()));
    return write_words_told(image, which, held);
}

PartSeen Session::part(const Words& read) const {
    return part_seen(answer_.answer(), read);
}

std::string Session::verify(const Words& image) {
    progress_.phase("verify", hw::words);
    const Differences d = verify_words(image);
    progress_.words(hw::words);
    // Asked after the comparison and reported ahead of it, since differences read through an
    // absent adapter say nothing about the memory. lost() has a meaning only once this has run.
    const bool plugged = adapter_present();
    lost_ = !plugged;
    if (!plugged) return "the adapter stopped answering during the check; connect it again";
    if (d.empty()) return {};
    return std::to_string(d.size()) + " of 256 words differ (first: word " +
           std::to_string(d[0].word) + " holds " + hex4(d[0].held) + ", expected " +
           hex4(d[0].wanted) + ")";
}

bool Session::close() {
    close_lines();
    // Cleared before detach, so the destructor does not let the port go a second time.
    attached_ = false;
    progress_.clear();
    return world_.detach();
}

std::optional<Problem> Session::start_write(Run& r, unsigned index, const WriteWords& names,
                                            Words& before, std::string& backup) {
    backup.clear();
    if (auto p = open(index)) return p;
    std::optional<Problem> p;
    if (!read_all(before))
        p = Problem{std::string("the adapter stopped answering during the read; nothing was "
                                "written: connect it again and ") +
                    names.again};
    // Caught on the read before the write: no word goes out, and words of a
    // floating DO are no copy of anything.
    else if (!answered())
        p = Problem{no_memory_line};
    // Nor into a part proven not to be a pager's 256 x 16.
    else if (const PartSeen seen = part(before); part_fit(seen) == PartFit::other_part)
        p = Problem{wrong_part_write_line(seen)};
    // What the pager held is safe before any word goes out.
    else if ((p = r.backup_before_write(before, backup)))
        backup.clear();
    if (p) close();
    // A write onto a memory of unproven size tells a 93C56 after its first
    // word that can.
    unproven_ = !p && part_fit(part(before)) == PartFit::unproven;
    if (unproven_) held_ = before;
    return p;
}

std::optional<Problem> Session::finish_write(const Words& image,
                                             const std::vector<std::uint32_t>& which,
                                             const WriteWords& names, const std::string& backup,
                                             bool& files_ok) {
    bool ready = true;
    if (!which.empty() && unproven_) {
        const WriteTold t = write_told(image, which, held_);
        if (t.end == WriteTold::folded) {
            files_ok = close();
            return Problem{folded_write_line(t) + kept_in(backup)};
        }
        ready = t.end == WriteTold::written;
    } else if (!which.empty()) {
        ready = write(image, which);
    }
    const std::string diff = verify(image);
    files_ok = close();
    const std::string kept = kept_in(backup);
    // Pulled, say: a device error, whatever the write cycles looked like.
    if (lost_)
        return Problem{std::string("the adapter stopped answering during the write; the pager "
                                   "may hold part of ") +
                       names.whole + ": connect it again and " + names.again + kept};
    if (!answered()) return Problem{no_memory_line + kept}; // gone during the write
    if (ready && diff.empty()) return std::nullopt;
    // The adapter itself failing (its memory file, say) is a device error.
    return Problem{std::string(ready ? "" : "a write cycle never ended; ") +
                       "the pager does not hold " + names.written + ": " +
                       (diff.empty() ? "the write stopped" : diff) +
                       "; check the pager's seat in the adapter and " + names.again + kept,
                   files_ok ? ExitStatus::mismatch : ExitStatus::device};
}

void Session::close_lines() {
    if (!powered_) return;
    powered_ = false;
    lower_upper_lines();
    clear_port();
}

void Run::say(const std::string& line) {
    progress.clear();
    write_error_line(err, line);
}

ExitStatus Run::fail(const Problem& p) {
    say(p.line);
    for (const std::string& l : p.more)
        write_error_line(err, l);
    return finish(p.status);
}

std::string Run::keep(const Words& w, std::string& path) {
    path.clear();
    if (o.no_backup) return {};
    if (is_blank(w)) { // nothing to keep
        if (!o.quiet) say(blank_pager_line);
        return {};
    }
    return save_backup(w, world.now(), path, &backup_was_there);
}

void Run::backup(const Words& w) {
    std::string path;
    const std::string e = keep(w, path);
    if (!e.empty()) late.push_back(e + " (the operation went on without it)");
    // No second copy of what the newest backup of this address holds: say
    // where it is, so the user need not look for a new file.
    else if (!path.empty() && backup_was_there)
        say("no new backup: " + path + " holds the same 512 bytes");
}

std::optional<Problem> Run::backup_before_write(const Words& w, std::string& path) {
    // A blank pager holds nothing to keep: the write goes ahead.
    const std::string e = keep(w, path);
    if (e.empty()) return std::nullopt;
    return Problem{e + "; nothing was written (--no-backup writes without a backup)"};
}

void Run::say_backup(const std::string& who, const std::string& path) {
    if (path.empty()) return; // said even with --quiet: the way back from a write
    say(who + "what the pager held is kept in " + path +
        (backup_was_there ? " (an earlier backup, the same words)" : ""));
}

void Run::say_late() {
    for (const std::string& l : late)
        write_error_line(err, l);
}

void Run::flush_out() {
    errno = 0;
    if (std::fflush(out) != 0 && errno && !out_errno) out_errno = errno;
}

ExitStatus Run::finish(ExitStatus status) {
    progress.clear();
    say_late();
    if (!late.empty() && status == ExitStatus::ok) status = ExitStatus::device;
    // Results lost to a full disk or a closed pipe are a device error,
    // whatever they said: a script must not read a 3 it was never shown.
    flush_out();
    if (std::ferror(out)) {
        const int e = out_errno ? out_errno : EIO;
        if (!out_failed)
            write_error_line(err, std::string("cannot write the results to standard output: ") +
                                      std::strerror(e) +
                                      "; send them to a file or pipe that takes them");
        out_failed = true;
        status = ExitStatus::device;
    }
    return status;
}

std::optional<Problem> load_run_image(Run& r, const std::string& path, Words& words) {
    std::vector<std::string> notes;
    if (auto p = load_image(path, words, image_format(r.o), &notes)) return p;
    for (const std::string& n : notes)
        r.say(n);
    return std::nullopt;
}

std::optional<Problem> read_whole_pager(Run& r, Words& words, bool& files_ok, PartSeen* found) {
    Session s(r.world, r.progress);
    if (auto p = s.open(0)) return p;
    const bool plugged = s.read_all(words);
    files_ok = s.close();
    if (!plugged)
        return Problem{"the adapter stopped answering during the read; connect it again and "
                       "repeat"};
    // Words of a floating DO are no copy of anything: neither backed up nor saved.
    if (!s.answered()) return Problem{no_memory_line};
    // Nor are a READ's words of a part with another address field: no backup
    // of them is to be written back to a pager.
    const PartSeen part = s.part(words);
    if (found) *found = part;
    if (part_fit(part) == PartFit::other_part)
        r.say(wrong_part_line(part, "its words read as a 93C66's are no copy of it, and no "
                                    "backup was kept"));
    else
        r.backup(words);
    if (r.o.output) {
        std::string se = save_image(*r.o.output, words, image_format(r.o));
        if (!se.empty()) return Problem{se};
        if (!r.o.quiet) {
            r.progress.clear();
            std::fprintf(r.err, "saved the pager's memory in %s\n", printable(*r.o.output).c_str());
        }
    }
    return std::nullopt;
}

std::vector<std::string> listed_word_lines(const Run& r, const Differences& d,
                                           const std::string& held, const std::string& wanted) {
    constexpr std::size_t words_listed = 16;
    std::vector<std::string> lines = word_lines(d, r.o.verbose ? 0 : words_listed, held, wanted);
    // With 20 differences and no --verbose, 16 are listed and the hint goes on the last line.
    if (!r.o.verbose && d.size() > words_listed) lines.back() += " (--verbose lists them all)";
    return lines;
}

void print_lines(Run& r, const std::vector<std::string>& lines) {
    r.progress.clear();
    for (const std::string& l : lines)
        std::fprintf(r.out, "%s\n", printable(l).c_str());
    r.flush_out();
}

std::vector<std::uint32_t> words_to_write(const Options& o, const Words& image, const Words& held) {
    std::vector<std::uint32_t> which;
    if (o.all) {
        for (std::uint32_t n = 0; n < hw::words; ++n)
            which.push_back(n);
        return which;
    }
    for (const WordDifference& d : compare_words(held, image))
        which.push_back(d.word);
    return which;
}

std::string written_line(const std::string& image, std::size_t written) {
    const std::string name = printable(image);
    if (written == 0)
        return "the pager already holds " + name + " (0 words written, 256 verified)\n";
    return "written and verified: " + name + " (" + std::to_string(written) + " word" +
           (written == 1 ? "" : "s") + " written, 256 verified)\n";
}

ExitStatus write_image_words(Run& r, Session& s, const Words& image,
                             const std::vector<std::uint32_t>& which, const WriteWords& names,
                             const std::string& backup, const std::string& name) {
    bool files_ok = true;
    try {
        if (auto p = s.finish_write(image, which, names, backup, files_ok)) return r.fail(*p);
    } catch (ProgramExit& e) {
        // The stop's line names the way back.
        if (!e.message.empty()) e.message += kept_in(backup);
        throw;
    }
    std::fputs(written_line(name, which.size()).c_str(), r.out);
    r.flush_out();
    r.say_backup("", backup);
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

std::string kept_in(const std::string& backup) {
    return backup.empty() ? std::string() : "; what it held is kept in " + backup;
}

std::string power_up_stop(int status) {
    // Status 143 is 128 + 15, so the line names SIGTERM. The text must come out the same for the
    // same status, because program_all recognises this case by comparing it.
    return "stopped by " + signal_name(status - 128) +
           " in the power-up wait: the pager was not touched";
}

std::string wrong_part_write_line(const PartSeen& p) {
    return wrong_part_line(p, "nothing was written");
}

std::string folded_write_line(const WriteTold& t) {
    const PartSeen p{hw::address_bits, false, true, t.folded_at};
    const std::string n = std::to_string(t.folded_at);
    return wrong_part_line(p, "the write stopped after word " + n +
                                  (t.restored ? " and put it back as it was"
                                              : ", which could not be put back as it was"));
}

std::string invalid_line(const Words& w) {
    return "the pager's memory holds no settings (word 12 is " + hex4(w[word::marker]) +
           ", not 0x5AA5): a blank pager or another model";
}

} // namespace pager
