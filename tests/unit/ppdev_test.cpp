// Port choice for the ppdev back end, on a fake device root and parport tree
// made of plain files (no ioctl is made here; tests/fuse/ does those).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "control/control.h"
#include "ppdev/ppdev.h"

using namespace pager;
namespace fs = std::filesystem;

namespace {

// Only a leading decimal number counts, and the rest of the line is ignored: "888\t1912\n" gives
// 888, which is 0x378. Hex text, a sign, zero and empty text all give no base. The upper limit
// leaves room for base + 2: 65533 + 2 is 65535 and still fits, while 65534 + 2 is 65536 and does
// not.
TEST(PpdevBaseAddr, TakesTheFirstDecimalNumber) {
    struct Case {
        const char* text;
        std::optional<std::uint16_t> base;
    } cases[] = {
        {"888\t1912\n", 0x378},     {"632\t1656\n", 0x278},   {"956\n", 0x3BC},
        {"53264\t53248\n", 0xD010}, {"  888", 0x378},         {"", std::nullopt},
        {"-1\n", std::nullopt},     {"0\t0\n", std::nullopt}, {"0x378\n", std::nullopt},
        {"65534\n", std::nullopt}, // base + 2 would not fit in 16 bits
        {"65533\n", 0xFFFD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_base_addr(c.text), c.base) << '"' << c.text << '"';
}

// A device root and parport tree under a temporary directory.
class PortChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_all();
        // mkdtemp writes the final name over the X's, so the template must be a writable array,
        // and `top` is taken from it only after the call. If the ASSERT fails, gtest skips the
        // test body but still runs TearDown.
        char tmpl[] = "/tmp/ppchoice.XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        top = tmpl;
        // Both folders start out present but empty. That differs from a missing parport tree,
        // which is an error of its own (see NoParallelPortSupportAtAll).
        roots = {top + "/dev", top + "/proc"};
        fs::create_directories(roots.dev);
        fs::create_directories(roots.parport);
    }
    void TearDown() override { fs::remove_all(top); }

    // Lays out port n as the code under test looks for it: a base-addr file in the parport tree
    // and, unless `device` is false, an empty plain file as the device node. Both streams are
    // temporaries, so each file is closed by the end of its statement.
    void port(int n, const char* base_addr, bool device = true) {
        fs::path d = fs::path(roots.parport) / ("parport" + std::to_string(n));
        fs::create_directories(d);
        std::ofstream(d / "base-addr") << base_addr;
        if (device) std::ofstream(dev(n));
    }
    std::string dev(int n) const { return roots.dev + "/parport" + std::to_string(n); }
    // For calls that must succeed. The message is evaluated only when the check fails, so a null
    // error is never dereferenced. The check does not stop the test, so callers assert the size
    // before they index the result.
    std::vector<Parport> choose(std::optional<std::string> named) {
        auto chosen = choose_parports(roots, named, port_bases);
        EXPECT_FALSE(chosen.error) << chosen.error->message;
        return chosen.value;
    }
    // An unexpected success turns into "(no error)", which makes the comparison fail with readable
    // text.
    std::string error_of(std::optional<std::string> named) {
        auto chosen = choose_parports(roots, named, port_bases);
        return chosen.error ? chosen.error->message : "(no error)";
    }

    std::string top;
    PpdevRoots roots;
};

// Port 0 is at 0xD010 (53264), which is not among port_bases, so the result starts with parport1:
// an index in the result is not the port's number.
TEST_F(PortChoice, WithoutAnOptionOpensThePortsAtTheDetectionBases) {
    port(0, "53264\t53248\n"); // a PCIe card: detection never probes it
    port(1, "888\t1912\n");
    port(2, "632\t1656\n");
    auto ports = choose(std::nullopt);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, dev(1));
    EXPECT_EQ(ports[0].base, 0x378);
    EXPECT_EQ(ports[1].device, dev(2));
    EXPECT_EQ(ports[1].base, 0x278);
}

TEST_F(PortChoice, NoPortIsNoErrorWithoutAnOption) {
    EXPECT_TRUE(choose(std::nullopt).empty()); // detection then shows its warning
    port(0, "53264\n");
    EXPECT_TRUE(choose(std::nullopt).empty());
}

TEST_F(PortChoice, TheOptionNamesOnePortByBaseOrDevice) {
    port(0, "888\t1912\n");
    port(1, "53264\t53248\n");
    // A link is followed to find the port's number and base, but the result keeps the name the
    // user gave as its device.
    fs::create_symlink(dev(1), top + "/pager-adapter");
    struct Case {
        std::string named;
        int number;
        std::string device;
    } cases[] = {
        {"0xD010", 1, dev(1)},
        {"0xd010", 1, dev(1)},
        {"53264", 1, dev(1)},
        {"0x378", 0, dev(0)},
        {dev(1), 1, dev(1)},
        {"parport1", 1, dev(1)},
        {top + "/pager-adapter", 1, top + "/pager-adapter"},
    };
    for (const Case& c : cases) {
        auto ports = choose(c.named);
        ASSERT_EQ(ports.size(), 1u) << c.named;
        EXPECT_EQ(ports[0].number, c.number) << c.named;
        EXPECT_EQ(ports[0].device, c.device) << c.named;
        EXPECT_EQ(ports[0].base, c.number ? 0xD010 : 0x378) << c.named;
    }
}

// 53264 is 0xD010 and 57344 is 0xE000. Port 0 sits at a probed base, so it is left out, and the
// closing hint suggests the first unprobed port.
TEST_F(PortChoice, TheNoteAfterTheWarningNamesOnlyUnprobedPorts) {
    port(0, "888\t1912\n");
    EXPECT_EQ(unprobed_ports_note(roots, port_bases), "");
    port(1, "53264\t53248\n");
    port(2, "57344\n");
    EXPECT_EQ(unprobed_ports_note(roots, port_bases),
              "no adapter at the standard bases; not probed: " + dev(1) + " (0xD010), " + dev(2) +
                  " (0xE000): name the port with --port=" + dev(1));
}

// Without 0x a number is decimal, so "378" means 0x17A (256 + 112 + 10), hence the extra hint.
// 0x10000 is past 16 bits and counts as no base at all. A bare "parport7" is looked up under the
// device root, so it gives the same message as its full path.
TEST_F(PortChoice, EachProblemIsOneLineNamingTheDeviceAndTheFix) {
    port(0, "888\t1912\n");
    port(1, "632\t1656\n");
    std::ofstream(top + "/notes.txt");
    const std::string ports = "the ports are " + dev(0) + " (0x378), " + dev(1) + " (0x278)";
    struct Case {
        std::string named, message;
    } cases[] = {
        {roots.dev + "/parport7", "no such port " + roots.dev + "/parport7: " + ports},
        {"parport7", "no such port " + roots.dev + "/parport7: " + ports},
        {"0xD010", "no parallel port at 0xD010: " + ports},
        {"378", "no parallel port at 0x17A (378 is decimal; write 0x378 for hex): " + ports},
        {"0x", "--port=0x is neither a port base such as 0x378 nor a device such as /dev/parport0"},
        {"0x378z",
         "--port=0x378z is neither a port base such as 0x378 nor a device such as /dev/parport0"},
        {"0x10000",
         "--port=0x10000 is neither a port base such as 0x378 nor a device such as /dev/parport0"},
        {top + "/notes.txt", top +
                                 "/notes.txt is not a parallel port device: name one such as "
                                 "/dev/parport0 (" +
                                 ports + ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.named), c.message) << c.named;
}

// The base-addr entry shows that the kernel knows the port, so the missing node is put down to the
// driver, whether the port was found by default or named by its base.
TEST_F(PortChoice, APortWithoutItsDeviceFileMeansNoPpdevDriver) {
    port(0, "888\t1912\n", false);
    const std::string message = dev(0) +
                                " is missing although the kernel has parport0 at 0x378: load the "
                                "ppdev driver with 'sudo modprobe ppdev'";
    EXPECT_EQ(error_of(std::nullopt), message);
    EXPECT_EQ(error_of("0x378"), message);
}

// The reverse case: the node exists, but nothing in the parport tree gives its base.
TEST_F(PortChoice, ADeviceWithoutABaseNamesTheMissingFile) {
    std::ofstream(dev(3));
    EXPECT_EQ(error_of("parport3"), "cannot tell the I/O base of " + dev(3) + " (no " +
                                        roots.parport +
                                        "/parport3/base-addr): load the parport_pc driver with "
                                        "'sudo modprobe parport_pc'");
}

TEST_F(PortChoice, NoParallelPortSupportAtAll) {
    fs::remove_all(roots.parport);
    const std::string message = "no parallel port support in the kernel (no " + roots.dev +
                                "/parport* and no " + roots.parport +
                                "): load it with 'sudo modprobe parport_pc ppdev'";
    EXPECT_EQ(error_of(std::nullopt), message);
    // The lack of support is reported ahead of the name, so this does not become "no such port".
    EXPECT_EQ(error_of("/dev/parport0"), message);
    // A device node alone is support enough to look further.
    std::ofstream(dev(0));
    EXPECT_NE(error_of("parport0").find("cannot tell the I/O base"), std::string::npos);
}

// choose_parports accepts the plain file, since its entry and node both exist; the refusal comes
// from PpdevPorts::open.
TEST_F(PortChoice, AFileThatAnswersNoPpdevIoctlIsRefusedAtOpen) {
    port(0, "888\t1912\n"); // a plain file where the device should be
    auto p = PpdevPorts::open(choose(std::nullopt));
    EXPECT_FALSE(p.value) << "a plain file passed as a port";
    ASSERT_TRUE(p.error);
    EXPECT_EQ(p.error->message, dev(0) + " is not a parallel port (ppdev) device: name one such "
                                         "as /dev/parport0");
}

TEST(PpdevRootsTest, EnvironmentReplacesBothRoots) {
    // Cleared first, so that values inherited from the shell cannot hide the defaults.
    unsetenv("PAGERPROG_DEV_ROOT");
    unsetenv("PAGERPROG_PARPORT_ROOT");
    PpdevRoots d = PpdevRoots::from_environment();
    EXPECT_EQ(d.dev, "/dev");
    EXPECT_EQ(d.parport, "/proc/sys/dev/parport");
    setenv("PAGERPROG_DEV_ROOT", "/tmp/d", 1);
    setenv("PAGERPROG_PARPORT_ROOT", "/tmp/p", 1);
    PpdevRoots e = PpdevRoots::from_environment();
    // Unset before the checks, so later tests in this process see the defaults again. `e` is
    // compared afterwards, so it must hold its own copies of the strings.
    unsetenv("PAGERPROG_DEV_ROOT");
    unsetenv("PAGERPROG_PARPORT_ROOT");
    EXPECT_EQ(e.dev, "/tmp/d");
    EXPECT_EQ(e.parport, "/tmp/p");
}

} // namespace
