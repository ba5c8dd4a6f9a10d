/*
 * Dispatches the command the options name and turns its outcome into an exit status. One Run
 * carries the options, the world and the output streams through the whole command; files that
 * clash are refused before the dispatch. The pager commands here read the full memory into Words,
 * then decode it into a Profile or compare it. A files_ok flag goes with each whole read and
 * lowers a good result to the device status, but a mismatch is reported first.
 */
#include "app/commands.h"

#include "app/backups.h"
#include "app/compose.h"
#include "app/diff_dump.h"
#include "app/probe.h"
#include "app/program.h"
#include "app/session.h"
#include "commands/compare.h"
#include "commands/file_checks.h"
#include "commands/files.h"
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

// The constant ok lets show_file pass the result straight to finish; show_pager ignores it,
// because files_ok still has a say there.
ExitStatus print_profile(Run& r, const Profile& p) {
    const std::string text = r.o.json ? profile_json(p) : format_shown_profile(p);
    std::fputs(text.c_str(), r.out);
    return ExitStatus::ok;
}

// read and show of the pager: the profile it holds.
ExitStatus show_pager(Run& r) {
    Words words{};
    bool files_ok = true;
    if (auto p = read_whole_pager(r, words, files_ok)) return r.fail(*p);
    auto p = profile_from_image(words);
    // The read itself worked, so words that make no profile end as a mismatch, not as a device
    // failure.
    if (!p) {
        r.say(invalid_line(words) +
              (r.o.output ? "; the image was saved all the same" : "; save it with read -o IMAGE"));
        return r.finish(ExitStatus::mismatch);
    }
    print_profile(r, *p);
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

// verify: the pager against the image `expected`.
ExitStatus verify_pager(Run& r, const Words& expected) {
    const std::string& name = *r.o.file;
    Words words{};
    bool files_ok = true;
    if (auto p = read_whole_pager(r, words, files_ok)) return r.fail(*p);
    // The pager's words go first and the image's second; the `held` and `wanted` values in the
    // message below follow from that order.
    const Differences d = compare_words(words, expected);
    if (!d.empty()) {
        // The settings first, when both hold some: what a technician reads.
        std::vector<std::string> lines;
        const auto held = profile_from_image(words);
        const auto wanted = profile_from_image(expected);
        // When either side has no settings, the lines start empty and the word differences alone
        // tell the story.
        if (held && wanted) lines = setting_lines(*held, *wanted, "image", true);
        for (std::string& l : listed_word_lines(r, d))
            lines.push_back(std::move(l));
        // On `out` before the error line says it failed.
        print_lines(r, lines);
        r.say("the pager differs from " + name + " in " + std::to_string(d.size()) +
              " of 256 words (first: word " + std::to_string(d[0].word) + " holds " +
              hex4(d[0].held) + ", the image " + hex4(d[0].wanted) +
              "); to put the image on it: pagerprog write " + name);
        return r.finish(ExitStatus::mismatch);
    }
    std::fprintf(r.out, "the pager holds %s (256 words)\n", printable(name).c_str());
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

// verify PROFILE: the pager's settings against the profile's, --set over it,
// as program would apply them; only the settings it gives are compared.
ExitStatus verify_settings(Run& r) {
    const std::string& name = *r.o.file;
    Profile wanted;
    // The profile is loaded and counted before the pager is read, so a bad or empty file costs no
    // time at the adapter.
    if (auto p = load_profile(r.o, wanted)) return r.fail(*p);
    unsigned given = 0;
    // Fields are numbered from 1, so index 0 is left out. Each has_value adds 0 or 1; the sum is
    // the total quoted in both messages at the end.
    for (int f = 1; f <= profile_fields; ++f)
        given += wanted.values[std::size_t(f)].has_value();
    // Nothing to compare is no match: a script would take it for one.
    if (given == 0)
        return r.fail({name + " gives no setting (no key = value line), so nothing would be "
                              "compared; add the settings to check (pagerprog show prints them)",
                       ExitStatus::usage});
    Words words{};
    bool files_ok = true;
    if (auto p = read_whole_pager(r, words, files_ok)) return r.fail(*p);
    const auto held = profile_from_image(words);
    if (!held) {
        r.say(invalid_line(words) + "; to give it the settings of " + name +
              ": pagerprog program " + name + " --force");
        return r.finish(ExitStatus::mismatch);
    }
    const std::vector<std::string> lines = setting_lines(*held, wanted, "profile", false);
    if (!lines.empty()) {
        print_lines(r, lines);
        // The number of lines serves as the number of differing settings: 2 lines from a profile
        // that gives 5 settings read as "2 of the 5". The reminder about --set is needed because
        // those values were part of the comparison, and program without them would apply something
        // else.
        r.say("the pager differs from " + name + " in " + std::to_string(lines.size()) +
              " of the " + std::to_string(given) +
              " settings it gives; to put them on it: pagerprog program " + name +
              (r.o.sets.empty() ? "" : " with the same --set"));
        return r.finish(ExitStatus::mismatch);
    }
    std::fprintf(r.out, "the pager holds the settings of %s (%u of %d given)\n",
                 printable(name).c_str(), given, profile_fields);
    return r.finish(files_ok ? ExitStatus::ok : ExitStatus::device);
}

ExitStatus write_image(Run& r, const Words& image) {
    static constexpr WriteWords names{"the image", "the image", "write again"};
    Session s(r.world, r.progress);
    Words before{};
    std::string backup;
    // The pager is read into `before` ahead of the write, because words_to_write needs both the
    // old and the new words. Unlike restore, nothing is asked here.
    if (auto p = s.start_write(r, 0, names, before, backup)) return r.fail(*p);
    return write_image_words(r, s, image, words_to_write(r.o, image, before), names, backup,
                             *r.o.file);
}

// An image for write must be a pager's: word 12 holds the marker.
std::optional<Problem> check_pager_image(const Options& o, const Words& w) {
    // Takes the marker as the only sign of a pager's image; --force skips the test altogether.
    if (o.force || w[word::marker] == valid_marker) return std::nullopt;
    return Problem{*o.file + " is no pager image: word 12 holds " + hex4(w[word::marker]) +
                       ", not the marker 0x5AA5; give --force to write it anyway",
                   ExitStatus::usage};
}

// show IMAGE: the profile an image file holds, no pager needed.
ExitStatus show_file(Run& r) {
    Words w{};
    if (auto p = load_run_image(r, *r.o.file, w)) return r.fail(*p);
    auto p = profile_from_image(w);
    // No pager is involved, so an image without settings is a mismatch of the file, and the
    // message names it.
    if (!p)
        return r.fail({invalid_line(w) + " in " + *r.o.file + "; show reads images of pagers",
                       ExitStatus::mismatch});
    return r.finish(print_profile(r, *p));
}

// Nothing a run writes may be what it reads, or another of its outputs.
std::string check_files(const Options& o) {
    std::vector<NamedFile> written, read;
    if (o.output) written.push_back({"-o", *o.output});
    if (o.trace) written.push_back({"--trace", *o.trace});
    if (o.log) written.push_back({"--log", *o.log});
    // The label only words the error. Verify accepts both kinds of file, so is_image_file decides
    // there, as it does in the dispatch.
    if (o.file)
        read.push_back({o.command == Command::program ||
                                (o.command == Command::verify && !is_image_file(*o.file))
                            ? "the profile"
                            : "the image",
                        *o.file});
    // The back end's files count as inputs, so pointing -o, --trace or --log at one of them is
    // refused.
    for (const BackEndFile& f : back_end_files(o))
        read.push_back({f.option, f.path});
    return check_distinct_files(written, read);
}

ExitStatus run(Run& r) {
    const Options& o = r.o;
    if (std::string e = check_files(o); !e.empty()) return r.fail({e, ExitStatus::usage});
    switch (o.command) {
    case Command::read:
        // The output path is tested before the pager is read, so an unusable one does not waste a
        // whole read.
        if (o.output)
            if (std::string e = check_output(*o.output); !e.empty())
                return r.fail({e, ExitStatus::usage});
        return show_pager(r);
    case Command::show:
        return o.file ? show_file(r) : show_pager(r);
    case Command::verify:
        // A profile goes its own way here. An image falls through to share its loading with write.
        if (!is_image_file(*o.file)) return verify_settings(r);
        [[fallthrough]];
    case Command::write: {
        Words w{};
        if (auto p = load_run_image(r, *r.o.file, w)) return r.fail(*p);
        // Verify leaves before the marker test: an image without the marker may be compared with a
        // pager, but writing it needs --force.
        if (o.command == Command::verify) return verify_pager(r, w);
        if (auto p = check_pager_image(o, w)) return r.fail(*p);
        return write_image(r, w);
    }
    case Command::program:
        return program(r);
    case Command::diff:
        return diff(r);
    case Command::dump:
        return dump(r);
    case Command::probe:
        return probe(r);
    case Command::backups:
        return list_backups(r);
    case Command::restore:
        return restore(r);
    default:
        return ExitStatus::usage;
    }
}
} // namespace

int run_command(const Options& o, CommandWorld& world, std::FILE* out, std::FILE* err) {
    // Built outside the try block, so that the handler can still clear its progress line and print
    // its late messages.
    Run r(o, world, out, err);
    try {
        return int(run(r));
    } catch (const ProgramExit& e) {
        // A signal: the bus goes idle without another poll of the signal.
        if (lptdata) ports().out(lptdata, 0);
        (void)world.detach();
        // The progress line goes first, or the error would be written onto the end of it.
        r.progress.clear();
        if (!e.message.empty()) write_error_line(err, e.message);
        r.say_late();
        // Rethrown after the cleanup, so run_command returns no status in this case; the caller
        // must catch the exception.
        throw;
    }
}

} // namespace pager
