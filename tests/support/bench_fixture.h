// A fresh bench per test: a temporary bench directory, a SimMachine over it with a
// virtual clock installed as the process-wide host, and helpers to add devices and to
// move sectors through the host's volumes. Everything is uninstalled and removed when
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/machine/bench.h"
#include "sim/machine/sim_machine.h"
#include "support/temp_dir.h"
#include "wqx/bench_frontend.h"

namespace wqx::sim {

// A unique, not yet existing path in the system's temporary folder.
inline std::filesystem::path unique_temp_path(const std::string& stem) { return testsupport::UniqueTempPath(stem); }

class BenchFixture : public ::testing::Test {
protected:
    void SetUp() override { start(OsFamily::Nt); }
    void TearDown() override { stop(); }

    // Starts over on a new, empty bench of system family `os` (a bench keeps the family
    // it was created with).
    void restart(OsFamily os) {
        stop();
        start(os);
    }

    SimMachine& host() { return host_->host(); }
    Bench& bench() { return host_->bench(); }
    const std::filesystem::path& bench_dir() const { return dir_; }
    // The folder of a device's files in the bench.
    std::filesystem::path folder(const BenchDevice& d) const { return dir_ / "devices" / std::to_string(d.id); }

    BenchDevice add_device(AddOptions options = {}) { return bench().add(options); }

    // A device of a newer model whose LUN 0 is a CD-ROM unit over everything but the
    // last `disk_sectors` of its flat space and whose LUN 1 is a disk over those,
    // configured as the mode change leaves it and plugged anew. Its trace starts empty.
    BenchDevice add_cdrom_device(std::uint64_t disk_sectors = 64 * 2048, AddOptions options = {}) {
        return add_two_unit_device(true, disk_sectors, options);
    }

    // The same layout with LUN 0 a CD-ROM unit (`cdrom`) or a second disk unit.
    BenchDevice add_two_unit_device(bool cdrom, std::uint64_t disk_sectors = 64 * 2048, AddOptions options = {}) {
        EXPECT_TRUE(options.model == Model::M4190 || options.model == Model::M4187);
        const bool plug = options.plug;
        options.plug = true;
        const BenchDevice d = bench().add(options);
        PersistentDevice& c = bench().controller(d.id);

        // The CID block carries the LUN configuration at 377 and, as its second sector,
        // the WPRO block with the second LUN's size at 484 (big-endian).
        std::vector<std::uint8_t> cid(2048);
        EXPECT_TRUE(run(c, {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::In, cid));
        const std::uint8_t lun_config[7] = {0x01, 0x3D, cdrom ? std::uint8_t{0x14} : std::uint8_t{0x30}, 0x30, 0x30,
                                            0x30, 0x30};
        std::copy(std::begin(lun_config), std::end(lun_config), cid.begin() + 377);
        for (int i = 0; i < 4; ++i)
            cid[512 + 484 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(disk_sectors >> (24 - 8 * i));
        EXPECT_TRUE(run(c, {0xF1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Direction::Out, cid));
        std::vector<std::uint8_t> none;
        EXPECT_TRUE(run(c, {0xF0, 0x2C}, Direction::None, none));

        BenchDevice configured = bench().replug(d.id);
        if (!plug) {
            bench().unplug(d.id);
            configured = *bench().device(d.id);
        }
        c.clear_trace();
        return configured;
    }

    // One command through the host's volume of `letter`. False when the volume cannot
    // be opened or the command fails.
    bool send(char letter, std::vector<std::uint8_t> cdb, host::DataDirection direction,
              std::vector<std::uint8_t>& data, std::uint32_t timeout_seconds = 5) {
        host::Volumes& volumes = host().volumes();
        const host::Handle h = volumes.open(letter);
        if (h == host::kInvalidHandle) return false;
        host::PassThrough request;
        std::copy(cdb.begin(), cdb.end(), request.cdb);
        request.direction = direction;
        request.buffer = data.data();
        request.length = static_cast<std::uint32_t>(data.size());
        request.timeout_seconds = timeout_seconds;
        const bool ok = volumes.send(h, request);
        volumes.close(h);
        return ok;
    }

    // READ(10) / WRITE(10) of whole blocks of `block_size` bytes.
    bool write_blocks(char letter, std::uint32_t lba, const std::vector<std::uint8_t>& bytes,
                      std::uint32_t block_size = 512) {
        std::vector<std::uint8_t> data = bytes;
        return send(letter, rw10(0x2A, lba, static_cast<std::uint32_t>(bytes.size()) / block_size),
                    host::DataDirection::Out, data);
    }

    std::vector<std::uint8_t> read_blocks(char letter, std::uint32_t lba, std::uint32_t count,
                                          std::uint32_t block_size = 512) {
        std::vector<std::uint8_t> data(std::size_t{count} * block_size);
        if (!send(letter, rw10(0x28, lba, count), host::DataDirection::In, data)) data.clear();
        return data;
    }

    static std::vector<std::uint8_t> rw10(std::uint8_t op, std::uint32_t lba, std::uint32_t count) {
        return {op,
                0,
                static_cast<std::uint8_t>(lba >> 24),
                static_cast<std::uint8_t>(lba >> 16),
                static_cast<std::uint8_t>(lba >> 8),
                static_cast<std::uint8_t>(lba),
                0,
                static_cast<std::uint8_t>(count >> 8),
                static_cast<std::uint8_t>(count),
                0};
    }

private:
    static bool run(PersistentDevice& c, std::vector<std::uint8_t> cdb, Direction direction,
                    std::vector<std::uint8_t>& data) {
        cdb.resize(16);
        Command command{cdb, 0, direction, data};
        return c.execute(command, TransportInfo{}).good;
    }

    void start(OsFamily os) {
        dir_ = unique_temp_path("wqx-bench");
        host_ = OpenBenchHost(Bench::init(dir_, os), ClockMode::Virtual);
    }

    void stop() {
        host_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::filesystem::path dir_;
    std::unique_ptr<BenchHost> host_;
};

}  // namespace wqx::sim
