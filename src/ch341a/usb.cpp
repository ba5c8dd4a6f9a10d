/*
 * Finds CH341A programmers through libusb, opens one and exchanges batches of packets with it.
 * Usb::open searches, opens, claims and asks for the version, and a failure on the way destroys
 * the half-built Usb, whose destructor undoes the steps taken. Usb::run gives a Batch to a Flight,
 * which keeps one OUT transfer and several IN transfers going at once. The libusb callback just
 * notes how a transfer ended; Flight::pump drives the events and acts on those notes.
 */
#include "ch341a/usb.h"

#include <algorithm>
#include <libusb.h>

#include "backend/usb_bus.h"

namespace pager::ch341a {

namespace {
std::string serial_mode(libusb_device* dev) {
    return "the CH341 at " + usb_node(dev) + " (" + usb_ids(Selector::default_vid, serial_pid) +
           ") is a CH340/CH341 USB serial adapter, not a CH341A programmer in its I/O mode (" +
           usb_ids(Selector::default_vid, Selector::default_pid) +
           "); set the board's mode jumper to I2C/SPI (not UART) and plug it in again";
}

// One transfer's end, as its callback sees it.
struct Done {
    // True from just before the submission until the callback has run; while it is true, libusb
    // still owns the transfer and its buffer.
    bool active = false;
    int status = LIBUSB_TRANSFER_COMPLETED;
    int length = 0;
};

// Runs inside libusb_handle_events. It writes through user_data, so the Done it points to must
// stay at its address until the transfer has ended.
void LIBUSB_CALL on_done(libusb_transfer* t) {
    auto* d = static_cast<Done*>(t->user_data);
    d->active = false;
    d->status = t->status;
    d->length = t->actual_length;
}

std::string serial_adapter_line(const libusb_device_descriptor& desc, libusb_device* dev) {
    return "CH341 serial adapter " + usb_ids(desc.idVendor, desc.idProduct) + " at " +
           usb_node(dev) +
           ": not in its I/O mode; set the board's mode jumper to I2C/SPI (not UART) and plug it "
           "in again";
}
} // namespace

SearchResult search_adapters(std::span<const Selector> also) {
    // The default ids are looked for even when the caller names others, and a selector already in
    // the list is dropped, so the text of looked_for names no ids twice.
    std::vector<Selector> wanted{Selector{}};
    for (const Selector& s : also)
        if (std::find(wanted.begin(), wanted.end(), s) == wanted.end()) wanted.push_back(s);
    SearchResult r;
    r.looked_for = "a CH341A programmer (";
    for (std::size_t k = 0; k < wanted.size(); ++k)
        r.looked_for += (k ? ", " : "") + usb_ids(wanted[k].vid, wanted[k].pid);
    r.looked_for += ")";
    UsbContext c;
    UsbDeviceList dl;
    std::string problem;
    if (!list_usb_devices(c, dl, "CH341A programmers", problem)) {
        r.problems.push_back(problem);
        return r;
    }
    for (ssize_t k = 0; k < dl.count; ++k) {
        libusb_device* dev = dl.devices[k];
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) < 0) continue;
        const Selector ids{desc.idVendor, desc.idProduct};
        // Tested before the wanted ids, so a chip in its serial mode becomes a note and not a hit,
        // even when a caller asked for those very ids.
        if (ids.vid == Selector::default_vid && ids.pid == serial_pid)
            r.notes.push_back(serial_adapter_line(desc, dev));
        else if (std::find(wanted.begin(), wanted.end(), ids) != wanted.end())
            r.hits.push_back(
                {"CH341A " + usb_ids(ids.vid, ids.pid) + " at " + usb_node(dev), to_text(ids)});
    }
    return r;
}

std::vector<std::string> list_adapters(std::string& problem) {
    UsbContext c;
    UsbDeviceList dl;
    if (!list_usb_devices(c, dl, "CH341A programmers", problem)) return {};
    const ssize_t n = dl.count;
    libusb_device** const list = dl.devices;
    std::vector<std::string> lines;
    for (ssize_t k = 0; k < n; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[k], &desc) < 0) continue;
        // Unlike search_adapters, this takes no further selectors: a programmer with other ids
        // than the default ones is passed over here.
        if (desc.idVendor != Selector::default_vid) continue;
        if (desc.idProduct == serial_pid) {
            lines.push_back(serial_adapter_line(desc, list[k]));
            continue;
        }
        if (desc.idProduct != Selector::default_pid) continue;
        lines.push_back(listed_programmer(list[k], desc.iSerialNumber,
                                          "CH341A " + usb_ids(desc.idVendor, desc.idProduct),
                                          "pagerprog probe --adapter=ch341a"));
    }
    return lines;
}

namespace {

// The first device of the selector's ids, and the first chip in its serial
// mode (either may be nullptr).
struct Search {
    libusb_device* found = nullptr;
    libusb_device* serial = nullptr;
};

// Keeps the first match of each kind. The pointers belong to the device list, so they are used
// only while that list lives. If the selector names the serial mode's ids, both fields point to
// the same device.
Search search(const UsbDeviceList& list, const Selector& sel) {
    Search s;
    for (ssize_t k = 0; k < list.count; ++k) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list.devices[k], &desc) < 0) continue;
        if (!s.found && desc.idVendor == sel.vid && desc.idProduct == sel.pid)
            s.found = list.devices[k];
        if (!s.serial && desc.idVendor == Selector::default_vid && desc.idProduct == serial_pid)
            s.serial = list.devices[k];
    }
    return s;
}

// No device of the selector's ids: a chip in its serial mode is the likely
// reason, else the programmer is not plugged in (or the ids are wrong).
std::string not_found(const Selector& sel, libusb_device* serial) {
    if (serial) return serial_mode(serial);
    if (sel == Selector{})
        return "no CH341A programmer (" + usb_ids(sel.vid, sel.pid) +
               ") found on USB; plug it in, or name it with --adapter=ch341a:VID:PID";
    return "no USB device " + usb_ids(sel.vid, sel.pid) +
           " found on USB; plug the programmer in, or check its ids with lsusb";
}

bool open_device(libusb_device* dev, libusb_device_handle*& handle, const std::string& who,
                 std::string& error) {
    const int r = libusb_open(dev, &handle);
    if (r == LIBUSB_ERROR_ACCESS) {
        error = "permission denied on " + who + "; " + programmer_rules_fix;
        return false;
    }
    if (r < 0) {
        // The destructor of Usb closes a handle that is not null, so a failed open must leave none
        // behind.
        handle = nullptr;
        error =
            "cannot open " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
        return false;
    }
    return true;
}

// Interface 0. A kernel driver that took the chip (an I2C or SPI bridge
// driver) lets go for the run and has it back at the end.
bool claim(libusb_device_handle* handle, const std::string& who, std::string& error) {
    // Asked before the claim, because the answer tells the two causes of a BUSY result apart
    // below. Where libusb does not support the question it returns an error, which counts as no
    // kernel driver.
    const bool kernel_driver = libusb_kernel_driver_active(handle, 0) == 1;
    libusb_set_auto_detach_kernel_driver(handle, 1);
    const int r = libusb_claim_interface(handle, 0);
    // Must come before the plain BUSY test, which would otherwise blame another program for what a
    // kernel module holds.
    if (r == LIBUSB_ERROR_BUSY && kernel_driver) {
        error = who + " is held by a kernel driver (a CH341 I2C or SPI bridge module) that " +
                "would not let go; unload it with rmmod and try again";
        return false;
    }
    if (r == LIBUSB_ERROR_BUSY) {
        error = who + " is in use by another program; end that program and try again";
        return false;
    }
    if (r == LIBUSB_ERROR_ACCESS) {
        error = "permission denied on " + who + "; " + programmer_rules_fix;
        return false;
    }
    if (r < 0) {
        error =
            "cannot claim " + who + ": " + libusb_strerror(libusb_error(r)) + "; plug it in again";
        return false;
    }
    return true;
}

// The chip's version: the first request, which shows that it answers at all.
bool read_version(libusb_device_handle* handle, const std::string& who, std::uint16_t& version,
                  std::string& error) {
    unsigned char v[2] = {};
    // Device to host, vendor, to the device: 0xC0.
    const int r =
        libusb_control_transfer(handle, 0xC0, request_version, 0, 0, v, sizeof v, timeout_ms);
    // Both bytes are needed: a negative result is a libusb error and gets its text, while 0 or 1
    // byte is reported as "no version".
    if (r != 2) {
        error = who + " does not answer (" +
                (r < 0 ? libusb_strerror(libusb_error(r)) : "no version") + "); plug it in again";
        return false;
    }
    // Low byte first: the bytes 0x31 0x03 would give 0x0331.
    version = std::uint16_t(v[0] | v[1] << 8);
    return true;
}
} // namespace

std::unique_ptr<Usb> Usb::open(const Selector& sel, std::string& error) {
    // Declared before the list, so the list is destroyed first on every return, before the
    // destructor of Usb can end the libusb context.
    std::unique_ptr<Usb> usb(new Usb);
    UsbDeviceList list;
    if (!start_usb(usb->ctx_, list, error)) return nullptr;
    const Search s = search(list, sel);
    // A user can name the serial mode's ids outright. The device is then found, but it is turned
    // away with the advice on the jumper before anything is opened.
    if (s.found && sel.vid == Selector::default_vid && sel.pid == serial_pid) {
        error = serial_mode(s.found);
        return nullptr;
    }
    if (!s.found) {
        error = not_found(sel, s.serial);
        return nullptr;
    }
    const std::string who =
        "the CH341A programmer " + usb_ids(sel.vid, sel.pid) + " at " + usb_node(s.found);
    if (!open_device(s.found, usb->handle_, who, error) || !claim(usb->handle_, who, error))
        return nullptr;
    // Set only after the claim succeeded, so that the destructor releases no interface it does not
    // hold. It must be set before read_version, whose failure already needs the release.
    usb->claimed_ = true;
    if (!read_version(usb->handle_, who, usb->version_, error)) return nullptr;
    usb->description_ = "CH341A " + usb_ids(sel.vid, sel.pid) + " at " + usb_node(s.found);
    return usb;
}

Usb::~Usb() {
    // Takes down in the reverse order of the set-up: interface, handle, context. Each test covers
    // an open that stopped before that step.
    if (handle_) {
        if (claimed_) libusb_release_interface(handle_, 0);
        libusb_close(handle_);
    }
    if (ctx_) libusb_exit(ctx_);
}

namespace {
// The transfers of one exchange: the OUT transfer with the batch, and the IN
// slots that read its answers in order, each slot asking again for a later
// answer as soon as it has one.
class Flight {
  public:
    // There are never more slots than answers, so a batch without samples has no slots and only
    // its OUT transfer is waited for. The members are initialised in the order of their
    // declaration, and the vectors below take their size from slots_, which must stay declared
    // before them.
    Flight(libusb_device_handle* handle, const Batch& batch)
        : handle_(handle), batch_(batch), timeout_(timeout_for(batch)), out_(batch.out),
          wr_(libusb_alloc_transfer(0)),
          slots_(std::min<std::size_t>(ins_in_flight, batch.answers.size())), rd_(slots_, nullptr),
          buf_(slots_, std::vector<std::uint8_t>(packet_size)), rd_done_(slots_),
          rd_answer_(slots_), answers_(batch.answers.size()) {
        ok_ = wr_ != nullptr;
        // Allocation stops at the first failure; the remaining entries stay null, which start()
        // answers by submitting nothing and the destructor by skipping them.
        for (auto& t : rd_)
            ok_ = ok_ && (t = libusb_alloc_transfer(0)) != nullptr;
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;
    ~Flight() {
        // libusb forbids freeing a transfer still in flight, which is why run() calls cancel()
        // after a failed pump() and before the Flight goes out of scope.
        if (wr_) libusb_free_transfer(wr_);
        for (auto* t : rd_)
            if (t) libusb_free_transfer(t);
    }

    // The answers are asked for first, so that none waits on the host.
    void start() {
        if (!ok_) return;
        for (std::size_t s = 0; s < slots_ && ok_; ++s)
            submit_in(s);
        // The batch counts as in flight only once it was submitted: a cancel
        // must not wait for a transfer that never went out.
        if (!ok_) return;
        libusb_fill_bulk_transfer(wr_, handle_, endpoint_out, out_.data(), int(out_.size()),
                                  on_done, &wr_done_, timeout_);
        wr_done_.active = true;
        if (libusb_submit_transfer(wr_) < 0) {
            // No callback comes for a transfer that was refused, so active is cleared by hand;
            // otherwise cancel() would wait for an end that never arrives.
            wr_done_ = Done{false, LIBUSB_TRANSFER_NO_DEVICE};
            ok_ = false;
        }
    }

    // Handles libusb's events until the batch is out and every answer in;
    // false at the first transfer that fails (why() says how).
    bool pump(libusb_context* ctx, std::uint64_t& in_transfers) {
        // Both conditions count: the OUT transfer may end while answers are still due, and the
        // last answer may be reaped before the OUT transfer's own end is seen.
        while (ok_ && (wr_done_.active || reaped_ < answers_.size())) {
            const int e = libusb_handle_events(ctx);
            // An interrupted wait is no failure; the loop just looks at the state again and goes
            // on.
            if (e < 0 && e != LIBUSB_ERROR_INTERRUPTED) {
                ok_ = false;
                break;
            }
            // A transfer that completed short also fails the exchange, as the chip then did not
            // get every packet of the batch.
            if (!wr_done_.active && (wr_done_.status != LIBUSB_TRANSFER_COMPLETED ||
                                     wr_done_.length != int(out_.size())))
                ok_ = false;
            reap(in_transfers);
        }
        return ok_;
    }

    // Whatever is still in flight is cancelled and seen to its end.
    void cancel(libusb_context* ctx) {
        // Cancelling only asks: the callback still runs later, from libusb_handle_events. So the
        // events are handled until busy() finds nothing active, since until then libusb may write
        // into the buffers and the Done records.
        if (wr_ && wr_done_.active) libusb_cancel_transfer(wr_);
        for (std::size_t s = 0; s < slots_; ++s)
            if (rd_[s] && rd_done_[s].active) libusb_cancel_transfer(rd_[s]);
        while (busy())
            if (libusb_handle_events(ctx) < 0) break;
    }

    const std::string& why() const { return why_; }
    std::vector<std::vector<std::uint8_t>>& answers() { return answers_; }

  private:
    void submit_in(std::size_t slot) {
        libusb_fill_bulk_transfer(rd_[slot], handle_, endpoint_in, buf_[slot].data(),
                                  int(packet_size), on_done, &rd_done_[slot], timeout_);
        rd_done_[slot] = Done{true};
        // Answers are numbered in the order of submission, and transfers on one endpoint are
        // filled in that order. With 3 slots and 5 answers, slot 0 reads answers 0 and 3, slot 1
        // reads 1 and 4, and slot 2 reads 2.
        rd_answer_[slot] = next_++;
        if (libusb_submit_transfer(rd_[slot]) < 0) {
            rd_done_[slot] = Done{false, LIBUSB_TRANSFER_NO_DEVICE};
            ok_ = false;
        }
    }

    // Takes the answers that have come in, in order, and asks for the next.
    void reap(std::uint64_t& in_transfers) {
        // Looks only at the slot whose turn it is: a later slot that is already done waits for its
        // turn. A slot that was not submitted again is not met twice, because reaped_ reaches the
        // number of answers first.
        while (ok_ && reaped_ < answers_.size() && !rd_done_[slot_].active) {
            const Done d = rd_done_[slot_];
            if (d.status != LIBUSB_TRANSFER_COMPLETED) {
                ok_ = false;
                return;
            }
            const std::size_t a = rd_answer_[slot_];
            // Copied out before submit_in hands the same buffer back to libusb for a later answer.
            answers_[a].assign(buf_[slot_].begin(), buf_[slot_].begin() + d.length);
            ++in_transfers;
            ++reaped_;
            // The length is the only check on the pairing of packets and answers: 4 bytes for a
            // packet with 3 samples would shift every later sample, so the exchange stops here.
            if (answers_[a].size() != batch_.answers[a]) {
                why_ = "lost its place in the stream (" + std::to_string(d.length) +
                       " bytes answered " + std::to_string(batch_.answers[a]) + " samples)";
                ok_ = false;
                return;
            }
            if (next_ < answers_.size()) submit_in(slot_);
            slot_ = (slot_ + 1) % slots_;
        }
    }

    bool busy() const {
        bool busy = wr_done_.active;
        for (const Done& d : rd_done_)
            busy = busy || d.active;
        return busy;
    }

    libusb_device_handle* handle_;
    // A reference, not a copy: the batch must outlive the Flight. The OUT bytes are copied into
    // out_, because libusb takes a buffer that is not const.
    const Batch& batch_;
    unsigned timeout_;
    std::vector<std::uint8_t> out_;
    libusb_transfer* wr_;
    std::size_t slots_;
    std::vector<libusb_transfer*> rd_;
    std::vector<std::vector<std::uint8_t>> buf_;
    // The transfers point into this vector and into buf_, so neither may be resized after the
    // constructor.
    std::vector<Done> rd_done_;
    std::vector<std::size_t> rd_answer_; // which answer each slot reads
    std::vector<std::vector<std::uint8_t>> answers_;
    Done wr_done_;
    bool ok_ = false;
    // next_ is the next answer to ask for and reaped_ the number taken in; the difference is what
    // the slots still have in hand.
    std::size_t next_ = 0, reaped_ = 0;
    std::size_t slot_ = 0; // the slot whose answer comes next, in order
    // The reason given for every failure except a wrong answer length, which reap() words itself.
    std::string why_ = "stopped answering (unplugged?)";
};
} // namespace

bool Usb::run(const Batch& batch, std::vector<std::vector<std::uint8_t>>& answers) {
    Flight flight(handle_, batch);
    flight.start();
    // in_transfers_ also counts the answers that came in before a failure. On failure `answers` is
    // left as the caller passed it; only a complete exchange replaces it.
    if (!flight.pump(ctx_, in_transfers_)) {
        flight.cancel(ctx_);
        fail(flight.why());
        return false;
    }
    answers = std::move(flight.answers());
    return true;
}

} // namespace pager::ch341a
