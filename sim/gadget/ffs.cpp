/*
 * Runs a USB mass-storage function from user space through the files of a mounted FunctionFS. The
 * constructor writes descriptors and then strings to ep0, opens the bulk files that appear after
 * that, and starts a thread that answers control requests. That thread passes resets to the bulk
 * side, and takes the highest LUN from it, through atomics. The bulk methods hide interrupted
 * calls from their callers.
 */
#include "sim/gadget/ffs.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace wqx::sim::gadget {

namespace {

constexpr std::uint8_t kClassMassStorage = 0x08;
constexpr std::uint8_t kSubclassScsi = 0x06;
constexpr std::uint8_t kProtocolBulkOnly = 0x50;
constexpr std::uint8_t kGetMaxLun = 0xFE;
constexpr std::uint8_t kMassStorageReset = 0xFF;

#pragma pack(push, 1)
// Packed, because the kernel reads these descriptors back to back and padding would shift them.
struct InterfaceAndEndpoints {
    usb_interface_descriptor intf;
    usb_endpoint_descriptor_no_audio in;
    usb_endpoint_descriptor_no_audio out;
};
// The v2 format fixes this order: the header, one count per flagged speed, then the descriptors of
// each speed in the same sequence.
struct Descriptors {
    usb_functionfs_descs_head_v2 header;
    __le32 fs_count;
    __le32 hs_count;
    InterfaceAndEndpoints fs;
    InterfaceAndEndpoints hs;
};
constexpr char kInterfaceName[] = "WQX mass storage";
struct Strings {
    usb_functionfs_strings_head header;
    __le16 language;
    // sizeof counts the terminating zero, which the strings format needs after the text.
    char name[sizeof kInterfaceName];
};
#pragma pack(pop)

// Both speeds differ only in packet size. The final 1 of the interface is a string index and
// points to the name that the constructor writes.
InterfaceAndEndpoints speed_descriptors(std::uint16_t max_packet) {
    InterfaceAndEndpoints d{};
    d.intf = {sizeof d.intf, USB_DT_INTERFACE, 0, 0, 2, kClassMassStorage, kSubclassScsi, kProtocolBulkOnly, 1};
    // USB names directions from the host's side, so the device writes to IN and reads from OUT.
    d.in = {sizeof d.in, USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_BULK, htole16(max_packet), 0};
    d.out = {sizeof d.out, USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_BULK, htole16(max_packet), 0};
    return d;
}

// FunctionFS takes each block in a single write, so a short count is an error and is not
// continued.
void write_whole(int fd, const void* data, std::size_t size, const char* what) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size))
        throw std::runtime_error(std::string("FunctionFS: cannot write the ") + what + ": " + std::strerror(errno));
}

int open_endpoint(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("FunctionFS: cannot open " + path.string() + ": " + std::strerror(errno));
    return fd;
}

}  // namespace

FunctionFs::FunctionFs(const std::filesystem::path& dir) {
    ep0_ = open_endpoint(dir / "ep0");
    Descriptors d{};
    d.header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    d.header.length = htole32(sizeof d);
    d.header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    // One interface and two endpoints make three descriptors per speed.
    d.fs_count = htole32(3);
    d.hs_count = htole32(3);
    d.fs = speed_descriptors(64);
    d.hs = speed_descriptors(512);
    write_whole(ep0_, &d, sizeof d, "descriptors");
    Strings s{};
    s.header.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
    s.header.length = htole32(sizeof s);
    s.header.str_count = htole32(1);
    s.header.lang_count = htole32(1);
    s.language = htole16(0x0409);
    std::memcpy(s.name, kInterfaceName, sizeof kInterfaceName);
    write_whole(ep0_, &s, sizeof s, "strings");
    // The file numbers follow the order of the endpoint descriptors, so reordering those would
    // swap the two files.
    in_ = open_endpoint(dir / "ep1");
    out_ = open_endpoint(dir / "ep2");
    // Started last, because ep0 delivers events only once both blocks are written.
    control_ = std::thread([this] { control_loop(); });
}

FunctionFs::~FunctionFs() {
    stop_ = true;
    // Closing ep0 ends the function; the control thread's read returns then.
    ::close(in_);
    ::close(out_);
    ::close(ep0_);
    if (control_.joinable()) control_.detach();
}

void FunctionFs::control_loop() {
    usb_functionfs_event events[4];
    while (!stop_) {
        const ssize_t n = ::read(ep0_, events, sizeof events);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // One read can return several events, so the byte count is divided by the size of one.
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]); ++i) {
            const usb_functionfs_event& e = events[i];
            // Only a setup event carries a request to answer; others, such as bind or enable, are
            // passed over.
            if (e.type != FUNCTIONFS_SETUP) continue;
            const usb_ctrlrequest& r = e.u.setup;
            if (r.bRequestType == (USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE) && r.bRequest == kGetMaxLun) {
                const std::uint8_t answer = max_lun_;
                (void)!::write(ep0_, &answer, 1);
            } else if (r.bRequestType == (USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE) &&
                       r.bRequest == kMassStorageReset) {
                // Set before the read that acknowledges the request, so take_reset() can already
                // see it when the host goes on.
                reset_ = true;
                (void)!::read(ep0_, nullptr, 0);
            } else if (r.bRequestType & USB_DIR_IN) {
                (void)!::read(ep0_, nullptr, 0);  // the wrong direction stalls the request
            } else {
                (void)!::write(ep0_, nullptr, 0);
            }
        }
    }
}

// May return fewer bytes than asked, and 0 for an empty packet; only an interrupted call is
// retried.
long FunctionFs::read_some(std::span<std::uint8_t> out) {
    for (;;) {
        const ssize_t n = ::read(out_, out.data(), out.size());
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

bool FunctionFs::read_exact(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const long n = read_some(out.subspan(done));
        // An empty packet also counts as failure here, since it brings the loop no further.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FunctionFs::write_all(std::span<const std::uint8_t> in) {
    std::size_t done = 0;
    while (done < in.size()) {
        const ssize_t n = ::write(in_, in.data() + done, in.size() - done);
        // An interrupted call leaves done unchanged, so the same bytes are offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// FunctionFS halts a bulk endpoint that is used against its direction, hence the read on the IN
// file and the write on the OUT file. The results are ignored because both calls are expected to
// fail.
void FunctionFs::stall() {
    std::uint8_t byte = 0;
    (void)!::read(in_, &byte, 1);
    (void)!::write(out_, &byte, 1);
}

}  // namespace wqx::sim::gadget
