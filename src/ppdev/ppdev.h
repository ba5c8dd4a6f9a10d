// Real parallel ports through the Linux ppdev driver (/dev/parportN), so a
// user in group lp can program a pager without root and without ioperm().
//
// The kernel lists its ports in /proc/sys/dev/parport/parportN/base-addr
// (decimal, the I/O base first). Each port opened here is taken with PPEXCL
// and PPCLAIM before its first access, with the data lines driven (forward
// direction), and its registers appear at their usual I/O addresses:
//   base + 0  data     PPRDATA / PPWDATA
//   base + 1  status   PPRSTATUS (writes ignored)
//   base + 2  control  PPRCONTROL / PPWCONTROL
// Every other address reads 0xFF and ignores writes, as an empty ISA slot
// would, so adapter detection probes its bases unchanged. On every way out
// the data register goes back to 0 and the port is released.
//
// Tests point the two roots elsewhere (a FUSE file system that answers the
// ppdev ioctls, and a fake parport tree):
//   PAGERPROG_DEV_ROOT      replaces /dev
//   PAGERPROG_PARPORT_ROOT  replaces /proc/sys/dev/parport
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace pager {

// A port the program cannot use: one line naming the device and the fix.
struct PortError {
    std::string message;
    // The port is there but in another's hands, or its device is denied to
    // us: automatic probing passes over such a port, a named one is fatal.
    bool busy_or_denied = false;
};

// What a ppdev call gives: its result, or the error that stopped it (a port
// that is missing, busy or denied is expected, and no exception).
template <class T> struct PortResult {
    T value{};
    std::optional<PortError> error;
};

struct PpdevRoots {
    std::string dev = "/dev";
    std::string parport = "/proc/sys/dev/parport";
    // The defaults, or the two environment variables above where set.
    static PpdevRoots from_environment();
};

struct Parport {
    int number = 0;     // N of parportN
    std::string device; // the ppdev device file
    std::uint16_t base = 0;
};

// The I/O base in a base-addr file's text ("888\t1912\n" -> 0x378).
std::optional<std::uint16_t> parse_base_addr(const std::string& text);

// Every port of the parport tree with a readable base, in number order.
std::vector<Parport> list_parports(const PpdevRoots& roots);

// The ports to open. Without --port: those at `detection_bases` (none found
// is no error: detection then shows its warning). With --port=DEV (a device
// path, or a name such as parport1 under the device root) or --port=BASE
// (0xD010): that port alone. Or the error that names why not.
PortResult<std::vector<Parport>> choose_parports(const PpdevRoots& roots,
                                                 const std::optional<std::string>& port,
                                                 std::span<const std::uint16_t> detection_bases);

// After detection found no adapter without --port: a line naming the ports
// it did not probe (a PCIe card, say) and how to choose one; empty if none.
std::string unprobed_ports_note(const PpdevRoots& roots,
                                std::span<const std::uint16_t> detection_bases);

class PpdevPorts final : public WallClockPorts {
  public:
    // Opens and claims every port; or the error, after letting go of any
    // port it had already claimed. With pass_over_unusable (automatic
    // probing) a port that is busy or denied is left out instead, as a base
    // without a working port is, and its error kept in passed_over().
    static PortResult<std::unique_ptr<PpdevPorts>> open(const std::vector<Parport>& ports,
                                                        bool pass_over_unusable = false);
    ~PpdevPorts() override;
    PpdevPorts(const PpdevPorts&) = delete;
    PpdevPorts& operator=(const PpdevPorts&) = delete;

    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;

    // The I/O bases of the ports held, in the order given.
    std::vector<std::uint16_t> bases() const;
    // Data register 0 and PPRELEASE on every port, then close. Idempotent.
    void release();
    // The first register access the driver refused during the run (the
    // access then read 0xFF), as one line; empty when there was none.
    const std::string& fault() const { return fault_; }
    // The errors of the ports left out, one line each: for after the run,
    // so that the user learns why a port was not probed and how to free it.
    const std::vector<std::string>& passed_over() const { return passed_over_; }

  private:
    struct Open {
        Parport port;
        int fd = -1;
        bool claimed = false;
    };
    PpdevPorts();
    // Appends to open_; the error when the port cannot be used.
    std::optional<PortError> open_one(const Parport& p);
    Open* at(std::uint16_t address, unsigned& reg);
    bool access(Open& p, unsigned long request, void* arg, const char* what);

    std::vector<Open> open_;
    std::string fault_;
    std::vector<std::string> passed_over_;
};

} // namespace pager
