// The standard disk commands: TEST UNIT READY, INQUIRY, READ CAPACITY(10), READ(10)
// and WRITE(10), on the view the addressed unit shows now.
#include <algorithm>
#include <string_view>

#include "sim/controller/bytes.h"
#include "sim/controller/exec.h"

namespace wqx::sim::detail {
namespace {

constexpr std::size_t kInquiryBytes = 36;

struct InquiryText {
    Signature signature;
    std::string_view flags;         // bytes 5-7
    std::string_view vendor;        // bytes 8-15
    std::string_view disk_product;  // bytes 16-31
    std::string_view cd_product;
};

// The last row passes its length explicitly, because a string_view made from a plain literal would
// end at the first zero byte.
constexpr InquiryText kInquiryTexts[] = {
    {Signature::Upper, "WQX", "Generic ", "Flash Disk", "CD-ROM"},
    {Signature::Lower, "wqx", "Generic ", "Flash Disk", "CD-ROM"},
    {Signature::Bar, std::string_view("\0\0\0", 3), "        ", "USB MEMORY BAR", "USB MEMORY BAR"},
};

const InquiryText& inquiry_text(Signature s) {
    for (const InquiryText& t : kInquiryTexts)
        if (t.signature == s) return t;
    // The table covers the three Signature values, so this fallback only serves a value outside
    // the enumeration.
    return kInquiryTexts[0];
}

// Text longer than the field is cut and no terminator is written: "Flash Disk" in a 16-byte field
// is followed by six spaces.
void put_padded(std::span<std::uint8_t> out, std::string_view text) {
    std::fill(out.begin(), out.end(), ' ');
    std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
}

std::array<std::uint8_t, kInquiryBytes> inquiry_answer(Signature s, UnitType type) {
    const InquiryText& t = inquiry_text(s);
    std::array<std::uint8_t, kInquiryBytes> a{};
    a[0] = type == UnitType::CdRom ? 0x05 : 0x00;
    a[1] = 0x80;  // removable medium
    a[2] = 0x02;
    a[3] = 0x02;
    // The additional length counts the bytes after this one: 36 - 5 = 31.
    a[4] = kInquiryBytes - 5;
    std::copy(t.flags.begin(), t.flags.end(), a.begin() + 5);
    const std::span<std::uint8_t> all(a);
    put_padded(all.subspan(8, 8), t.vendor);
    put_padded(all.subspan(16, 16), type == UnitType::CdRom ? t.cd_product : t.disk_product);
    put_padded(all.subspan(32, 4), "1.00");
    return a;
}

// The unit pointer can be dereferenced because run() refuses a LUN without a unit before it calls
// a handler. The view is computed anew for each command, so a login or close takes effect on the
// next one.
View view_of(const Exec& x) { return current_view(*x.unit(), x.ram.security_open); }

// The blocks a READ(10)/WRITE(10) addresses must lie inside the view.
Sense check_run(const View& v, const Cdb& c) {
    // This test comes first so that an empty view reports a missing medium rather than a bad
    // address.
    if (v.blocks == 0) return sense::kMediumNotPresent;
    if (!bytes::run_fits(bytes::be32(c, 2), bytes::be16(c, 7), v.blocks)) return sense::kLbaOutOfRange;
    return sense::kNone;
}

std::uint64_t first_sector(const View& v, const Cdb& c) {
    // Medium addresses are 512-byte sectors, so on a CD-ROM unit LBA 10 lies 40 sectors after the
    // region's start. The LBA is widened before multiplying, since four times a large one would
    // overflow 32 bits.
    return v.region.start + std::uint64_t{bytes::be32(c, 2)} * (v.block_bytes / 512);
}

}  // namespace

// The allocation length: the answer, cut to it or followed by zeros.
std::uint32_t inquiry_length(const Exec&, const Cdb& c) { return bytes::be16(c, 3); }

// The block size here must agree with the one current_view gives the unit type, or the buffer
// length and the checked run would differ. Three CD-ROM blocks need 6,144 bytes.
std::uint32_t rw10_length(const Exec& x, const Cdb& c) {
    return bytes::be16(c, 7) * (x.unit()->type == UnitType::CdRom ? 2048u : 512u);
}

Sense test_unit_ready(Exec& x, const Cdb&, std::span<std::uint8_t>) {
    return view_of(x).blocks == 0 ? sense::kMediumNotPresent : sense::kNone;
}

Sense inquiry(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    if ((c[1] & 0x01) != 0 || c[2] != 0) return sense::kInvalidFieldInCdb;  // no VPD pages
    const auto answer = inquiry_answer(x.id.signature, x.unit()->type);
    // An allocation length of 5 returns the first five bytes, while 255 returns all 36 and then
    // 219 zeros.
    const std::size_t n = std::min(answer.size(), data.size());
    std::copy_n(answer.begin(), n, data.begin());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(n), data.end(), 0);
    return sense::kNone;
}

Sense read_capacity(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    const View v = view_of(x);
    if (v.blocks == 0) return sense::kMediumNotPresent;
    // The answer carries the address of the last block, not the count: 1,000 blocks give 999. The
    // empty view has already returned, so the subtraction cannot wrap.
    bytes::put_be32(data, 0, bytes::clamp32(v.blocks - 1));
    bytes::put_be32(data, 4, v.block_bytes);
    return sense::kNone;
}

Sense read10(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    const View v = view_of(x);
    if (const Sense s = check_run(v, c); s != sense::kNone) return s;
    if (data.empty()) return sense::kNone;
    return x.medium.read(first_sector(v, c), data) ? sense::kNone : sense::kHardwareError;
}

Sense write10(Exec& x, const Cdb& c, std::span<std::uint8_t> data) {
    const View v = view_of(x);
    if (const Sense s = check_run(v, c); s != sense::kNone) return s;
    // The order decides the refusal: an out-of-range write to a read-only view reports the
    // address, and a zero-block write to it is still refused as protected.
    if (v.read_only) return sense::kWriteProtected;
    if (data.empty()) return sense::kNone;
    return x.medium.write(first_sector(v, c), data) ? sense::kNone : sense::kHardwareError;
}

}  // namespace wqx::sim::detail
