// The configuration blocks (CID, WPRO) and the generated answers (PAR, flash
// information, SFR, RAM pages).
#include <algorithm>

#include "sim/controller/answers.h"
#include "sim/controller/exec.h"

namespace wqx::sim::detail {
namespace {

// Copies the stored block into the answer; bytes beyond the block read as 0.
void answer_block(const std::vector<std::uint8_t>& block, std::span<std::uint8_t> out) {
    // A request shorter than the block gets just the block's beginning.
    const std::size_t n = std::min(block.size(), out.size());
    std::copy_n(block.begin(), n, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), 0);
}

void store_block(std::vector<std::uint8_t>& block, std::size_t bytes, std::span<const std::uint8_t> in) {
    // The stored size comes from the profile, not from the transfer. With a 1,024-byte block,
    // writing 512 bytes leaves the second half zero rather than as it was, and bytes beyond the
    // block are dropped.
    block.assign(bytes, 0);
    std::copy_n(in.begin(), std::min(bytes, in.size()), block.begin());
}

void answer_sector(const Sector& s, std::span<std::uint8_t> out) {
    // Unlike answer_block this leaves anything past the first 512 bytes of `out` untouched, which
    // lets answer_ram fill a long answer page by page.
    std::copy_n(s.begin(), std::min(s.size(), out.size()), out.begin());
}

Sense answer_ram(const Exec& x, std::uint32_t first_page, std::span<std::uint8_t> out) {
    // A 700-byte request takes 512 bytes of the first page and 188 of the next; an empty one
    // builds no page.
    for (std::size_t i = 0; i * 512 < out.size(); ++i)
        answer_sector(ram_page(x.profile, first_page + static_cast<std::uint32_t>(i), x.ram), out.subspan(i * 512));
    return sense::kNone;
}

}  // namespace

Sense read_cid(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    answer_block(x.nv.cid, data);
    return sense::kNone;
}

// The 4190qt query carries parameters taken from the flash information and SFR
// answers; a query built from other bytes is refused.
bool cid_query_parameters(const Exec& x, const Cdb& c) {
    // Bit 0x20 of the SFR value picks the expected byte 7: 0x30 when set, 0x10 when clear. The
    // host finds the same value in both the flash information and the SFR answer.
    const std::uint8_t speed = (x.profile.sfr_292 & 0x20) != 0 ? 0x30 : 0x10;
    return c[2] == x.profile.flash_258 && c[3] == x.profile.flash_259 && c[7] == speed;
}

Sense write_cid(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    store_block(x.nv.cid, x.profile.cid_bytes, data);
    // Set on every write, also when the new bytes equal the stored ones.
    x.nv_changed = true;
    x.log_event(Event::CidWritten);
    return sense::kNone;
}

Sense read_wpro(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    answer_block(x.nv.wpro, data);
    return sense::kNone;
}

Sense write_wpro(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    store_block(x.nv.wpro, x.profile.wpro_bytes, data);
    x.nv_changed = true;
    x.log_event(Event::WproWritten);
    return sense::kNone;
}

Sense read_par(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    // Built from the current RAM state, so a security disk opened or closed in between shows in
    // the next read.
    answer_sector(par_sector(x.profile, x.id, x.ram), data);
    return sense::kNone;
}

Sense read_flash_info(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    answer_sector(flash_info_sector(x.profile, x.id), data);
    return sense::kNone;
}

Sense read_sfr(Exec& x, const Cdb&, std::span<std::uint8_t> data) {
    answer_sector(sfr_sector(x.profile), data);
    return sense::kNone;
}

// The two RAM reads differ only in the command byte that carries the first page.
Sense read_ram_at_byte7(Exec& x, const Cdb& c, std::span<std::uint8_t> data) { return answer_ram(x, c[7], data); }

Sense read_ram_at_byte2(Exec& x, const Cdb& c, std::span<std::uint8_t> data) { return answer_ram(x, c[2], data); }

}  // namespace wqx::sim::detail
