#include "app/compose.h"

#include <array>

#include "ch341a/backend.h"
#include "ch347/backend.h"
#include "ftdi/backend.h"
#include "ppdev/backend.h"
#include "sim/backend.h"

namespace pager {

namespace {
// Every back end, one row each. When the options choose none, ppdev runs
// (the standard ports are probed).
constexpr std::array<const BackEnd*, 5> rows{&simulated_back_end, &ppdev_back_end, &ftdi_back_end,
                                             &ch341a_back_end, &ch347_back_end};
} // namespace

const std::span<const BackEnd* const> back_ends{rows};
const BackEnd& default_back_end = ppdev_back_end;

std::optional<StartError> build_chain(const Options& opt, Chain& chain, unsigned pager) {
    return build_chain(*opt.back_end, chosen_settings(opt), OpenFor{opt.bus, pager}, opt.trace,
                       chain);
}

int finish_run(Chain& chain, const FormEnd& end) {
    return finish_run(chain, RunEnd{end.status, end.adapter_found, end.message});
}

std::string check_batch(const Options& opt) {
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
