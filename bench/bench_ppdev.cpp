// Port accesses per second: through the ppdev back end on FUSE-served ports
// (each access one ioctl system call answered by the ppfuse process), and
// through the in-process simulated adapter with the simulated memory. The
// access pattern is that of the bus: a read-modify-write of the data
// register, then a status read.
// The syscall floor is an ioctl that the kernel refuses at once.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/ports.h"
#include "ppdev/ppdev.h"
#include "sim/eeprom93c66.h"
#include "sim/sim_adapter.h"
#ifdef PPFUSE_BINARY
#include "tests/fuse/fuse_server.h"
#endif

using namespace pager;

namespace {

// One line change and one DO sample: three accesses.
void bus_moves(benchmark::State& state, PortIO& io, std::uint16_t base) {
    std::uint8_t bit = 0x08; // SK
    for (auto _ : state) {
        io.out(base, std::uint8_t(io.in(base) ^ bit));
        benchmark::DoNotOptimize(io.in(std::uint16_t(base + 1)));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 3); // items = port accesses
}

void BM_SimulatedAdapter(benchmark::State& state) {
    Eeprom93C66 memory;
    SimAdapter sim({}, &memory);
    bus_moves(state, sim, 0x378);
}
BENCHMARK(BM_SimulatedAdapter);

#ifdef PPFUSE_BINARY
void BM_PpdevThroughFuse(benchmark::State& state) {
    static std::unique_ptr<fuse_test::FuseServer> server;
    if (!server) server = std::make_unique<fuse_test::FuseServer>(PPFUSE_BINARY);
    if (!server->mounted()) {
        state.SkipWithError("ppfuse did not mount (no /dev/fuse?)");
        return;
    }
    auto opened =
        PpdevPorts::open(choose_parports(server->roots(), std::string("parport1"), {}).value);
    if (!opened.value) {
        state.SkipWithError(opened.error->message.c_str());
        return;
    }
    bus_moves(state, *opened.value, 0x278);
}
BENCHMARK(BM_PpdevThroughFuse)->UseRealTime();
#endif

// The cost of entering the kernel at all, as on a real /dev/parportN before
// the port's own I/O cycle.
void BM_IoctlSyscallFloor(benchmark::State& state) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    unsigned char v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ioctl(fd, PPRDATA, &v));
    close(fd);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_IoctlSyscallFloor);

} // namespace
