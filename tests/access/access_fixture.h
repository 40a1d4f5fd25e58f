// The bench fixture with the library's device-access state reset, and the readings the
// access tests make of what the devices received.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "access/access_state.h"
#include "tests/support/bench_fixture.h"

namespace wqx::test {

using sim::BenchDevice;
using sim::Model;
using sim::OsFamily;
using sim::TraceEntry;

class AccessTest : public sim::BenchFixture {
protected:
    void SetUp() override {
        sim::BenchFixture::SetUp();
        access::reset();
    }
    void TearDown() override {
        access::reset();
        sim::BenchFixture::TearDown();
    }

    void restart(OsFamily os) {
        sim::BenchFixture::restart(os);
        access::reset();
    }

    BenchDevice add(Model model, sim::AddOptions options = {}) {
        options.model = model;
        return add_device(options);
    }

    // The commands a device received (events such as "lock" left out).
    std::vector<TraceEntry> commands(const BenchDevice& d) {
        std::vector<TraceEntry> out;
        for (auto& e : bench().controller(d.id).trace())
            if (e.note.empty()) out.push_back(std::move(e));
        return out;
    }

    // The events a device saw ("lock", "unlock"), flushes only when asked: a flush
    // noted on its own or on the command it followed.
    std::vector<std::string> notes(const BenchDevice& d, bool with_flushes = false) {
        std::vector<std::string> out;
        for (auto& e : bench().controller(d.id).trace()) {
            if (with_flushes && e.note.empty() && e.flushed) out.push_back("flush");
            if (!e.note.empty() && (with_flushes || e.note != "flush")) out.push_back(e.note);
        }
        return out;
    }

    void clear_trace(const BenchDevice& d) { bench().controller(d.id).clear_trace(); }

    void fail(const BenchDevice& d, std::uint8_t op, std::optional<std::uint8_t> sub, std::uint32_t count = 0,
              std::uint32_t after = 0) {
        bench().controller(d.id).add_fault(sim::Fault{op, sub, after, count});
    }

    std::string debug() { return host().diagnostics().output(); }
    void clear_debug() { host().diagnostics().clear_output(); }

    std::vector<std::uint8_t> stored_cid(const BenchDevice& d) { return bench().controller(d.id).nv_state().cid; }

    // A string descriptor's text as the bench stored it (length byte, then UTF-16LE).
    static std::string descriptor_text(const std::vector<std::uint8_t>& block, std::size_t at) {
        std::string text;
        for (std::size_t i = at + 2; i < at + block[at] && i < block.size(); i += 2)
            text.push_back(static_cast<char>(block[i]));
        return text;
    }

    // Boot sectors the host recognises as NTFS and FAT volumes.
    static std::vector<std::uint8_t> ntfs_boot_sector() {
        std::vector<std::uint8_t> s(512, 0);
        s[0] = 0xEB;
        const char oem[] = "NTFS    ";
        std::copy(oem, oem + 8, s.begin() + 3);
        s[510] = 0x55;
        s[511] = 0xAA;
        return s;
    }

    static std::vector<std::uint8_t> fat_boot_sector() {
        std::vector<std::uint8_t> s(512, 0);
        s[0] = 0xEB;
        s[12] = 0x02;  // 512 bytes per sector
        s[13] = 1;     // sectors per cluster
        s[14] = 1;     // reserved sectors
        s[16] = 2;     // FATs
        s[22] = 9;     // sectors per FAT
        s[510] = 0x55;
        s[511] = 0xAA;
        return s;
    }
};

// "F0 02 ?? 00 ..." : the 16 bytes of a command block, "??" for any byte; missing bytes are 0.
inline bool CdbMatches(const std::vector<std::uint8_t>& cdb, const std::string& pattern) {
    std::vector<std::uint8_t> full(16, 0);
    std::copy_n(cdb.begin(), std::min<std::size_t>(cdb.size(), 16), full.begin());
    std::size_t i = 0;
    for (std::size_t at = 0; at < pattern.size() && i < 16; at += 3, ++i) {
        const std::string byte = pattern.substr(at, 2);
        if (byte != "??" && full[i] != std::stoul(byte, nullptr, 16)) return false;
    }
    for (; i < 16; ++i)
        if (full[i] != 0) return false;
    return true;
}

inline std::string CdbText(const std::vector<std::uint8_t>& cdb) {
    std::string text;
    char hex[4];
    for (std::uint8_t b : cdb) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    return text;
}

}  // namespace wqx::test
