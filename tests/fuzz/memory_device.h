// A device of the older family held in memory, for fuzz targets that drive the
// library's device-side code: its commands run on the emulated controller's firmware
// over a flash in memory, and the host files it reads and writes are buffers too.
// Every other facet is the host installed before it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "sim/controller/firmware.h"
#include "sim/controller/memory_medium.h"
#include "wqx/types.h"

namespace wqx::fuzz {

using Bytes = std::vector<std::uint8_t>;

class MemoryDevice final : public host::Host {
public:
    // A device whose reserved area is `reserved_units` x 1024 sectors at the end of its
    // flash. Installs itself as the process's host until it goes.
    explicit MemoryDevice(std::uint16_t reserved_units);
    ~MemoryDevice() override;
    MemoryDevice(const MemoryDevice&) = delete;
    MemoryDevice& operator=(const MemoryDevice&) = delete;

    // A record of the device, opened and locked as the library's frame leaves it.
    DiskInfo& record() { return record_; }
    std::uint32_t reserved_sectors() const { return reserved_; }
    // The reserved area's sectors as stored, read past the library.
    Bytes sectors(std::uint32_t lba, std::uint32_t count);
    void store(std::uint32_t lba, const Bytes& bytes);

    // Host files by path: what a read of the library finds, and what it wrote.
    void put_file(const std::string& path, Bytes bytes) { files_.files[path] = std::move(bytes); }

    host::System& system() override { return base_.system(); }
    host::Volumes& volumes() override { return volumes_; }
    host::Aspi& aspi() override { return base_.aspi(); }
    host::Registry& registry() override { return base_.registry(); }
    host::PlugAndPlay& plug_and_play() override { return base_.plug_and_play(); }
    host::Shell& shell() override { return base_.shell(); }
    host::Files& files() override { return files_; }
    host::Settings& settings() override { return base_.settings(); }
    host::Clock& clock() override { return base_.clock(); }
    host::Diagnostics& diagnostics() override { return base_.diagnostics(); }
    host::Messages& messages() override { return base_.messages(); }
    void set_messages(host::Messages* messages) override { base_.set_messages(messages); }
    std::string describe() override { return "memory device"; }

private:
    class Volumes final : public host::Volumes {
    public:
        explicit Volumes(sim::Firmware& firmware) : firmware_(firmware) {}
        host::Handle open(char) override { return kVolume; }
        bool send(host::Handle volume, host::PassThrough& request) override;
        bool send_direct(host::Handle, host::PassThrough&) override { return false; }
        void flush(host::Handle) override {}
        bool lock(host::Handle) override { return true; }
        bool unlock(host::Handle) override { return true; }
        void close(host::Handle) override {}
        static constexpr host::Handle kVolume = 7;

    private:
        sim::Firmware& firmware_;
    };

    class Files final : public host::Files {
    public:
        std::string map_path(std::string_view path) override { return std::string(path); }
        std::FILE* open(std::string_view path, const char* mode) override;
        std::map<std::string, Bytes> files;
    };

    host::Host& base_;
    sim::DeviceIdentity id_;
    sim::NvState nv_;
    sim::RamState ram_;
    sim::MemoryMedium medium_;
    std::unique_ptr<sim::Firmware> firmware_;
    Volumes volumes_;
    Files files_;
    DiskInfo record_{};
    std::uint32_t reserved_ = 0;
};

}  // namespace wqx::fuzz
