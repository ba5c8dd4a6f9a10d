#include "app/program.h"

#include <algorithm>
#include <map>
#include <memory>

#include "commands/files.h"
#include "commands/log.h"
#include "hw/hardware.h"
#include "image/layout.h"
#include "image/profile.h"
#include "image/programming.h"
#include "platform/parse.h"
#include "platform/program_end.h"

namespace pager {

// A profile's bad lines said at once: enough to mend a file in one go, not a
// screen of one mistake made over and over.
constexpr std::size_t bad_lines_shown = 20;

std::optional<Problem> load_profile(const Options& o, Profile& profile) {
    std::string text;
    if (auto p = load_text(*o.file, text)) return p;
    std::vector<std::string> bad;
    if (!parse_profile(text, *o.file, profile, bad)) {
        Problem p{bad.front(), ExitStatus::usage};
        const std::size_t shown = std::min(bad.size(), bad_lines_shown);
        p.more.assign(bad.begin() + 1, bad.begin() + std::ptrdiff_t(shown));
        if (bad.size() > shown)
            p.more.push_back("... and " + std::to_string(bad.size() - shown) + " more bad line" +
                             (bad.size() - shown == 1 ? "" : "s") + " in " + *o.file);
        return p;
    }
    std::string e;
    for (const std::string& s : o.sets)
        if (!set_profile_value(s, profile, e)) return Problem{e, ExitStatus::usage};
    return std::nullopt;
}

namespace {

// The pagers of a run: one, or a batch whose address A counts up by --step.
struct Batch {
    bool on = false;
    unsigned count = 1;
    unsigned first = 1;           // a batch resumed at pager `first` does `first` to `count`
    std::vector<unsigned> only;   // --only: just these pagers of the batch
    std::vector<unsigned> pagers; // the pagers this run does, in order
    std::uint32_t base = 0;
    std::uint32_t step = 0;

    std::uint32_t address(unsigned k) const { return base + (k - 1) * step; }
    // How a line names pager k: "pager 2 of 5: " in a batch, else nothing.
    std::string who(unsigned k) const {
        return on ? "pager " + std::to_string(k) + " of " + std::to_string(count) + ": "
                  : std::string();
    }
};

// The batch checked before the port is touched: its addresses within range
// and a terminal to ask on.
std::optional<Problem> check_batch(const Options& o, const Profile& profile, CommandWorld& world,
                                   Batch& b) {
    b.count = o.count.value_or(1);
    b.on = o.count.has_value();
    b.pagers = {1};
    if (!b.on) return std::nullopt;
    b.step = o.step.value_or(batch_step);
    b.first = o.first.value_or(1);
    b.only = o.only;
    b.pagers = b.only;
    if (b.only.empty())
        for (unsigned k = b.first; k <= b.count; ++k)
            b.pagers.push_back(k);
    if (!profile.values[1])
        return Problem{"a batch counts up from the profile's address_a, and " + *o.file +
                           " has none; add address_a = ... or --set address_a=...",
                       ExitStatus::usage};
    b.base = std::uint32_t(std::stoul(*profile.values[1]));
    if (b.base == 0)
        return Problem{"a batch counts up from address_a, and it is 0 (not used); give the "
                       "first pager's address",
                       ExitStatus::usage};
    const std::uint64_t last = b.base + std::uint64_t(b.count - 1) * b.step;
    if (last > highest_address)
        return Problem{"pager " + std::to_string(b.count) + " of the batch would get address " +
                           std::to_string(last) + ", beyond " + std::to_string(highest_address) +
                           "; use a smaller --count or --step",
                       ExitStatus::usage};
    if (!world.can_ask())
        return Problem{"a batch asks on the terminal before each pager, and there is none; run "
                       "it in a terminal",
                       ExitStatus::usage};
    return std::nullopt;
}

// One pager of `program`: the line for the log and the status.
struct PagerResult {
    ExitStatus status = ExitStatus::ok;
    std::string message; // failure, or empty
    std::string backup;  // path of the backup made, or empty
    unsigned written = 0;
    std::string address; // address A the pager holds now (or held, if refused)
};

// One pager programmed into `res`, which holds what is known so far (the
// backup, the address) when a signal stops it midway.
void program_pager(Run& r, const Profile& profile, unsigned index, PagerResult& res) {
    static constexpr WriteWords names{"the profile", "what was written", "program it again"};
    auto end = [&res](const Problem& p) {
        res.status = p.status;
        res.message = p.line;
    };
    Session s(r.world, r.progress);
    Words before{};
    if (auto p = s.start_write(r, index, names, before, res.backup)) return end(*p);
    // A blank pager (or another model) holds no address to name.
    if (const std::uint32_t a = unpack_address(before[0], before[1]); a <= highest_address)
        res.address = std::to_string(a);
    const bool valid = before[word::marker] == valid_marker;
    if (!valid && !r.o.force) {
        s.close();
        return end({invalid_line(before) + "; nothing was written (--force programs it, keeping "
                                           "its other words)",
                    ExitStatus::mismatch});
    }
    const Words image = image_from_profile(before, valid, profile);
    res.address = std::to_string(unpack_address(image[0], image[1]));
    const std::vector<std::uint32_t> differ = words_to_write(r.o, image, before);
    res.written = unsigned(differ.size());
    bool files_ok = true;
    if (auto p = s.finish_write(image, differ, names, res.backup, files_ok)) return end(*p);
    if (!files_ok)
        end({"the pager was programmed, but its memory file or the trace failed (see the line "
             "above)" +
             kept_in(res.backup)});
}

// program --dry-run: the pager read and backed up as every whole read is,
// then the settings it would get, as show prints them, and how many words
// would change. Nothing goes to the pager: no EWEN, no write.
ExitStatus dry_run(Run& r, const Profile& profile) {
    Words before{};
    bool files_ok = true;
    PartSeen part;
    if (auto p = read_whole_pager(r, before, files_ok, &part)) return r.fail(*p);
    // Its line said already: program writes nothing into it.
    if (part_fit(part) == PartFit::other_part) return r.finish(ExitStatus::device);
    const bool valid = before[word::marker] == valid_marker;
    if (!valid && !r.o.force) {
        r.say(invalid_line(before) + "; program would refuse it (--force programs it, keeping "
                                     "its other words)");
        return r.finish(ExitStatus::mismatch);
    }
    const Words image = image_from_profile(before, valid, profile);
    const std::size_t n = compare_words(image, before).size();
    r.progress.clear();
    if (const auto after = profile_from_image(image))
        std::fputs(format_shown_profile(*after).c_str(), r.out);
    std::fprintf(r.out, "would write %zu word%s (--dry-run: nothing was written)\n", n,
                 n == 1 ? "" : "s");
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

// How the pagers went, counted for the batch's summary: each pager by its
// last try, so one that passes on a retry counts as programmed.
struct Tally {
    std::map<unsigned, ExitStatus> last; // pager: how its last try ended
    ExitStatus status = ExitStatus::ok;  // the run's own failures (its log, a signal)
    bool stopped = false;                // by a signal (status 128 + N)
    bool quit = false;                   // by q or the end of input at a question
    std::size_t next = 0;                // the first of the run's pagers not begun
    std::string stop_line;               // what it did and did not touch
    std::string folder;                  // where the pagers' backups are

    unsigned count(bool ok) const {
        unsigned n = 0;
        for (const auto& [k, status] : last)
            n += (status == ExitStatus::ok) == ok;
        return n;
    }
    std::vector<unsigned> failed() const {
        std::vector<unsigned> f;
        for (const auto& [k, status] : last)
            if (status != ExitStatus::ok) f.push_back(k);
        return f;
    }
};

// "3", "3 and 5", "3 to 5" (a run of more than two), "2, 4 and 7".
std::string pager_numbers(const std::vector<unsigned>& ks) {
    if (ks.size() == 1) return std::to_string(ks[0]);
    bool run = true;
    for (std::size_t i = 1; i < ks.size(); ++i)
        run = run && ks[i] == ks[i - 1] + 1;
    if (run && ks.size() > 2)
        return std::to_string(ks.front()) + " to " + std::to_string(ks.back());
    std::string text;
    for (std::size_t i = 0; i < ks.size(); ++i)
        text += (i == 0 ? "" : i + 1 == ks.size() ? " and " : ", ") + std::to_string(ks[i]);
    return text;
}

// "2,4": the pagers as --only takes them.
std::string only_list(const std::vector<unsigned>& ks) {
    std::string text;
    for (unsigned k : ks)
        text += (text.empty() ? "" : ",") + std::to_string(k);
    return text;
}

// The pager's lines: on `out` when it was programmed, else on `err`. A batch
// gives one line a pager (--verbose: a line for the backup besides).
void report(Run& r, const Batch& b, unsigned k, const PagerResult& res, Tally& t) {
    t.last[k] = res.status;
    const std::size_t slash = res.backup.rfind('/');
    if (slash != std::string::npos) t.folder = res.backup.substr(0, slash);
    if (b.on && !r.o.verbose) {
        const std::string head = b.who(k) + "A " + std::to_string(b.address(k)) + ": ";
        std::string backup;
        if (slash != std::string::npos)
            backup = "; backup " + res.backup.substr(slash + 1) +
                     (res.status == ExitStatus::ok && r.backup_was_there ? " (held already)" : "");
        // The backup by its name alone, the folder being said once at the end.
        std::string failure = res.message;
        if (const std::string kept = kept_in(res.backup); failure.ends_with(kept))
            failure.resize(failure.size() - kept.size());
        if (res.status != ExitStatus::ok) return r.say(head + "failed: " + failure + backup);
        r.progress.clear();
        const std::string done = res.written ? "programmed " + std::to_string(res.written) +
                                                   " word" + (res.written == 1 ? "" : "s")
                                             : std::string("programmed (no word differed)");
        std::fprintf(r.out, "%s\n", printable(head + done + backup).c_str());
        r.flush_out();
        return;
    }
    if (res.status != ExitStatus::ok) return r.say(b.who(k) + res.message);
    std::fprintf(r.out, "%sprogrammed, address A %s, %u word%s written, 256 verified\n",
                 b.who(k).c_str(), res.address.c_str(), res.written, res.written == 1 ? "" : "s");
    r.flush_out();
    r.say_backup(b.who(k), res.backup);
}

// What the batch's question got: go on to the pager it names, redo the one
// that just failed, or stop.
enum class Answer { go, redo, stop };

// Asks for pager k of a batch (none: the batch is done, and only a redo is
// left to offer) until it gets an answer: Enter goes on, r redoes the pager
// `failed` when one just failed (0: none did), q or the end of input stops. Anything else
// asks again, so that a key typed by mistake never starts a pager.
Answer next_pager(Run& r, const Batch& b, std::optional<unsigned> k, unsigned failed) {
    r.progress.clear();
    const std::string redo = failed ? "r to redo pager " + std::to_string(failed) : "";
    const std::string question = k ? "Connect pager " + std::to_string(*k) + " of " +
                                         std::to_string(b.count) + " and press Enter (" +
                                         (failed ? redo + ", " : "") + "q to stop)"
                                   : "Press Enter to end the batch (" + redo + ")";
    for (;;) {
        const auto answer = r.world.ask(question);
        if (!answer || *answer == "q" || *answer == "Q") return Answer::stop;
        if (answer->empty()) return k ? Answer::go : Answer::stop;
        if (failed && (*answer == "r" || *answer == "R")) return Answer::redo;
    }
}

// "; pagers 3 to 5 were not touched": the run's pagers from `from` on (none
// when there are none).
std::string rest_untouched(const Batch& b, std::size_t from) {
    if (from >= b.pagers.size()) return {};
    const std::vector<unsigned> rest(b.pagers.begin() + std::ptrdiff_t(from), b.pagers.end());
    if (rest.size() == 1) return "; pager " + std::to_string(rest[0]) + " was not touched";
    std::string numbers = pager_numbers(rest);
    // Two in a row read "pagers 4 to 5", as a longer run does.
    if (rest.size() == 2 && rest[1] == rest[0] + 1)
        numbers = std::to_string(rest[0]) + " to " + std::to_string(rest[1]);
    return "; pagers " + numbers + " were not touched";
}

// Pager k's row: "" or the line of the failure. `result` empty: by its status.
std::string log_row(const Run& r, const Batch& b, unsigned k, const PagerResult& res,
                    const std::string& result, ProgramLog& log) {
    LogRow row;
    row.when = r.world.now();
    row.index = k;
    row.address = b.on ? std::to_string(b.address(k)) : res.address;
    row.result = !result.empty()                ? result
                 : res.status == ExitStatus::ok ? "ok"
                                                : "failed: " + res.message;
    row.backup = res.backup;
    row.adapter = r.o.back_end->name;
    row.profile = *r.o.file;
    return log.add(row);
}

// The row of a pager stopped by a signal in its read, write or check: how
// far it got.
std::string stopped_result(const ProgramExit& e) {
    return "stopped: " + (e.message.empty() ? "by " + signal_name(e.status - 128) : e.message);
}

// Every pager of the run, one after the other, each logged; a failed one
// redone when the question after it is answered r. A signal that ends a
// batch is kept in the tally with its line, for the summary.
Tally program_all(Run& r, const Profile& profile, const Batch& b, ProgramLog* log) {
    Tally t;
    // The pager that just failed, offered for a redo; 0: none (a batch's
    // pagers count from 1). Plain, not optional: g++ -Os takes an optional
    // read after its test for one read uninitialised.
    unsigned failed = 0;
    while (t.next < b.pagers.size() || failed) {
        const std::optional<unsigned> ahead =
            t.next < b.pagers.size() ? std::optional<unsigned>(b.pagers[t.next]) : std::nullopt;
        unsigned k = ahead.value_or(0);
        Profile p = profile;
        PagerResult res;
        bool asking = b.on;
        try {
            if (b.on) {
                const Answer a = next_pager(r, b, ahead, failed);
                if (a == Answer::stop) {
                    t.quit = ahead.has_value();
                    break;
                }
                if (a == Answer::redo) k = failed;
                p.values[1] = std::to_string(b.address(k));
            }
            if (k == ahead.value_or(0)) ++t.next;
            asking = false;
            program_pager(r, p, b.on ? k : 0, res);
        } catch (ProgramExit& e) {
            // A pager touched has its row before the run ends.
            const bool touched = !asking && e.message != power_up_stop(e.status);
            if (log && touched)
                if (std::string le = log_row(r, b, k, res, stopped_result(e), *log); !le.empty())
                    r.late.push_back(le);
            // The stop's line names the way back (the row has it in its own column).
            if (!e.message.empty()) e.message += kept_in(res.backup);
            if (!b.on) throw;
            t.status = ExitStatus(e.status);
            const std::string sig = signal_name(e.status - 128);
            if (asking) {
                t.stop_line = "stopped by " + sig +
                              (ahead ? " at the question for pager " + std::to_string(*ahead) +
                                           " of " + std::to_string(b.count)
                                     : std::string(" at the batch's last question")) +
                              rest_untouched(b, t.next);
            } else if (e.message == power_up_stop(e.status)) {
                t.stop_line = b.who(k) + e.message + rest_untouched(b, t.next);
            } else {
                // Stopped in a transfer (or at once by a second signal).
                t.last[k] = ExitStatus(e.status);
                t.stop_line = b.who(k) + (e.message.empty() ? "stopped by " + sig : e.message) +
                              rest_untouched(b, t.next);
            }
            t.stopped = true;
            return t;
        }
        report(r, b, k, res, t);
        if (log)
            if (std::string le = log_row(r, b, k, res, {}, *log); !le.empty()) {
                // Pagers programmed from here on would go unlogged.
                r.say(le);
                t.status = worse(t.status, ExitStatus::device);
                break;
            }
        failed = 0;
        if (res.status != ExitStatus::ok && b.on) {
            if (r.o.stop_on_error) break;
            failed = k;
        }
    }
    return t;
}

// The batch's summary on `out`, and on `err` the lines that say how to go
// on: the --only that redoes the failed pagers, the --first or --only that
// does those not begun.
void summarise(Run& r, const Batch& b, Tally& t) {
    const std::size_t to_do = b.pagers.size();
    // A resumed batch counts the pagers of this run, from its first.
    const std::string which =
        !b.only.empty() ? " of pagers " + only_list(b.only) + " of " + std::to_string(b.count)
        : b.first == 1
            ? std::string()
            : " from pager " + std::to_string(b.first) + " of " + std::to_string(b.count);
    const unsigned ok = t.count(true), failed = t.count(false);
    r.progress.clear();
    std::fprintf(r.out, "batch%s: %u of %zu pagers programmed, %u failed, %zu not done%s\n",
                 which.c_str(), ok, to_do, failed, to_do - t.last.size(),
                 r.o.log ? ("; logged in " + printable(*r.o.log)).c_str() : "");
    r.flush_out();
    // A signal's status stands; otherwise each pager's last try counts.
    if (!t.stopped)
        for (const auto& [k, status] : t.last)
            t.status = worse(t.status, status);
    if (failed && !t.stopped) t.status = worse(t.status, ExitStatus::mismatch);
    if (failed) {
        const std::vector<unsigned> f = t.failed();
        r.say(std::string(f.size() == 1 ? "pager " : "pagers ") + pager_numbers(f) + " of " +
              std::to_string(b.count) + " failed; to redo " + (f.size() == 1 ? "it" : "them") +
              ": the same command with --only=" + only_list(f));
    }
    // Stopped at a question (q, end of input): pagers are left undone,
    // which a script must not take for a finished batch.
    if (t.quit) {
        const std::vector<unsigned> rest(b.pagers.begin() + std::ptrdiff_t(t.next), b.pagers.end());
        const std::string at =
            "stopped at pager " + std::to_string(rest.front()) + " of " + std::to_string(b.count);
        r.say(b.only.empty() ? at + "; to go on, add --first=" + std::to_string(rest.front()) +
                                   " to the same command"
                             : at + "; to go on: the same command with --only=" + only_list(rest));
        t.status = worse(t.status, ExitStatus::device);
    }
}
} // namespace

ExitStatus program(Run& r) {
    // Everything is checked before the port is touched.
    Profile profile;
    if (auto p = load_profile(r.o, profile)) return r.fail(*p);
    if (r.o.dry_run) return dry_run(r, profile);
    Batch batch;
    if (auto p = check_batch(r.o, profile, r.world, batch)) return r.fail(*p);
    std::unique_ptr<ProgramLog> log;
    if (r.o.log)
        if (auto p = ProgramLog::open(*r.o.log, log)) return r.fail(*p);

    Tally t = program_all(r, profile, batch, log.get());
    if (log)
        if (std::string e = log->close(); !e.empty()) r.late.push_back(e);
    if (!t.folder.empty() && batch.on && !r.o.verbose)
        r.say("the backups of this batch are in " + t.folder + " (pagerprog backups lists them)");
    if (t.stopped) r.say(t.stop_line);
    if (batch.on) {
        summarise(r, batch, t);
    } else {
        for (const auto& [k, status] : t.last)
            t.status = worse(t.status, status);
    }
    // The run ends as the signal asked, its lines said.
    if (t.stopped) throw ProgramExit{int(t.status)};
    return r.finish(t.status);
}

} // namespace pager
