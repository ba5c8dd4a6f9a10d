/*
 * Connects the options to the back ends and follows an adapter from detection to the end of the
 * run. The caller's chain is tried first; a USB search runs only when nothing answers on it and
 * the options allow searching. A programmer found that way replaces the chain through the caller's
 * pointer, so chain and lptdata must be read again after detect. The batch and file functions hand
 * a back end its chosen settings.
 */
#include "app/compose.h"

#include <array>

#include "app/commands.h"
#include "backend/search.h"
#include "ch341a/backend.h"
#include "ch347/backend.h"
#include "ftdi/backend.h"
#include "link/link.h"
#include "ppdev/backend.h"
#include "sim/backend.h"

namespace pager {

namespace {
// Every back end, one row each. When the options choose none, ppdev runs
// (the standard ports are probed).
constexpr std::array<const BackEnd*, 5> rows{&simulated_back_end, &ppdev_back_end, &ftdi_back_end,
                                             &ch341a_back_end, &ch347_back_end};
} // namespace

// A position in this table also indexes Options::back_end_settings in detect, so the two must keep
// the same order.
const std::span<const BackEnd* const> back_ends{rows};
const BackEnd& default_back_end = ppdev_back_end;

std::optional<Problem> build_chain(const Options& opt, Chain& chain, unsigned pager) {
    return build_chain(*opt.back_end, chosen_settings(opt), OpenFor{opt.bus, pager}, opt.trace,
                       chain);
}

Detection detect(const Options& opt, std::unique_ptr<Chain>& chain,
                 const std::optional<Problem>& failed, unsigned pager) {
    Detection d;
    // A null chain means its build failed; the test skips probing and lets the search have its
    // turn.
    if (chain && find_adapter(chain->probe_bases)) {
        d.found = true;
        return d;
    }
    // Set for the early returns that follow, and taken back once a single programmer has been
    // found.
    d.warning = true;
    if (!opt.searching) return d;
    SearchOutcome s = search_programmers(back_ends, opt.search);
    d.notes = s.notes;
    if (s.hits.size() > 1) {
        // The first line becomes the problem itself and the rest its details, so the list must not
        // be empty.
        std::vector<std::string> lines = several_found_lines(s);
        d.problem = Problem{lines.front(), ExitStatus::usage, {lines.begin() + 1, lines.end()}};
        return d;
    }
    if (s.hits.empty()) {
        std::vector<std::string> more = s.notes;
        more.insert(more.end(), s.problems.begin(), s.problems.end());
        std::string line = none_found_line(s, failed ? failed->line : "");
        if (line.empty()) line = CommandWorld::no_adapter_line; // nothing looked for on USB
        d.problem = Problem{line, ExitStatus::device, more};
        // No port to try at all is a start that failed, as before the search.
        d.warning = !failed;
        return d;
    }
    d.warning = false;
    if (chain) {
        // The ports go before the programmer comes: released, and what
        // probing passed over said.
        idle_lines(*chain);
        RunEnd end;
        end.adapter_found = true;
        (void)finish_run(*chain, end);
        chain.reset();
    }
    // Works on a copy, so the caller's options keep their original back end. The row found starts
    // from its defaults, and select then narrows them to the adapter that was seen.
    Options found = opt;
    for (std::size_t i = 0; i < back_ends.size(); ++i) {
        if (back_ends[i] != s.back_end) continue;
        found.back_end = back_ends[i];
        found.back_end_settings[i] = back_ends[i]->defaults();
        const std::string e =
            back_ends[i]->adapter->select(*found.back_end_settings[i], s.found.adapter);
        if (!e.empty()) {
            d.problem = Problem{e, ExitStatus::usage};
            return d;
        }
    }
    chain = std::make_unique<Chain>();
    if (auto refused = build_chain(found, *chain, pager)) {
        chain.reset();
        d.problem = *refused;
        return d;
    }
    install(*chain);
    // Cleared so that no address from the earlier chain remains if the new one does not answer.
    lptdata = 0;
    // On failure the new chain stays installed and owned by the caller, unlike after a refused
    // build, which resets it.
    d.found = find_adapter(chain->probe_bases) != 0;
    if (!d.found)
        d.problem = Problem{"the " + s.found.name + " found by the search does not answer; " +
                            "connect it again, or name it with --adapter=" + s.found.adapter};
    return d;
}

int finish_run(Chain& chain, const FormEnd& end) {
    return finish_run(chain, RunEnd{end.status, end.adapter_found, end.message});
}

std::string check_batch(const Options& opt) {
    // Back ends without a batch rule leave this pointer null, which counts as no objection.
    if (!opt.back_end->check_batch) return {};
    return opt.back_end->check_batch(chosen_settings(opt), opt.count.value_or(0));
}

std::vector<BackEndFile> back_end_files(const Options& opt) {
    std::vector<BackEndFile> out;
    if (opt.back_end->files) out = opt.back_end->files(chosen_settings(opt));
    // A batch numbers its pagers from 1.
    if (opt.back_end->pager_files && opt.count)
        for (BackEndFile& f : opt.back_end->pager_files(chosen_settings(opt), 1, *opt.count))
            out.push_back(std::move(f));
    return out;
}

} // namespace pager
