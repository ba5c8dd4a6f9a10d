// The CH347 on USB, through libusb-1.0: finds the chip with its SPI engine
// on the vendor interface (a CH347T in mode 1, 1a86:55db, interface 2; a
// CH347F, 1a86:55de, interface 4), claims it and runs exchanges: one bulk OUT
// transfer of commands to 0x06, then bulk IN from 0x86 until every answer it
// waits for is in, each taken by its own header.
//
// Errors are one line each that names the fix: no chip, no device of the ids
// given, a CH347T strapped for another mode, no access to the device node
// (the udev rule), a kernel driver that will not let go, a chip that does
// not answer, one that stops answering mid-operation (pulled out).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "ch347/protocol.h"

struct libusb_context;
struct libusb_device_handle;

namespace pager::ch347 {

// A transfer may take this long beyond the SPI time of its commands.
inline constexpr unsigned timeout_ms = 1000;
// The first read after power-up may hold stale bytes: drained this long.
inline constexpr unsigned drain_ms = 20;
// How long a second answer may take to show that commands chain.
inline constexpr unsigned chain_try_ms = 100;

// The default search: every CH347 with its SPI engine (1a86:55db, 55de,
// and the ids of `also`) counts, each with the --adapter text that picks it;
// a CH347T in another mode is a note with its fix.
SearchResult search_adapters(std::span<const Selector> also);

// Every CH347 on USB, one line each: with its SPI engine, its ids, serial,
// node and the option that probes it; in another mode, the mode and the fix.
std::vector<std::string> list_adapters(std::string& problem);

class Usb {
  public:
    static std::unique_ptr<Usb> open(const Selector& sel, std::string& error);
    ~Usb();
    Usb(const Usb&) = delete;
    Usb& operator=(const Usb&) = delete;

    // Sends `out` and reads until `answers` answers to command `want` are in
    // (each whole; an answer to another command, late from an earlier
    // exchange, is dropped); `spi_ns` the SPI time of its commands, for the
    // timeout. False once the chip stopped answering (fault() says so).
    // `wait_ms`: a shorter wait for answers that may not come, false without
    // a fault when they do not.
    bool exchange(std::span<const std::uint8_t> out, std::uint8_t want, std::size_t answers,
                  std::vector<Answer>& got, std::uint64_t spi_ns = 0, unsigned wait_ms = 0);

    // "CH347T 1a86:55db at /dev/bus/usb/001/002"
    const std::string& description() const { return description_; }
    const Firmware& firmware() const { return firmware_; }
    const std::string& fault() const { return fault_; }
    std::uint64_t exchanges() const { return exchanges_; }
    std::uint64_t out_transfers() const { return out_transfers_; }

  private:
    Usb() = default;
    void fail(const std::string& why);

    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    int interface_ = -1;
    std::string description_, fault_;
    Firmware firmware_;
    std::uint64_t exchanges_ = 0, out_transfers_ = 0;
    std::vector<std::uint8_t> rest_; // answer bytes read beyond the last whole answer
};

} // namespace pager::ch347
