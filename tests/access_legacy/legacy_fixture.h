// A legacy bench for the registry walk and the legacy enumeration, with a host that
// can stand in for three of its facets: a hand-made plug-and-play registry, the
// Windows Me version, and an adapter library that lacks an entry point or is missing.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/access_fixture.h"
#include "access/hwkey_list.h"

namespace wqx::test {

// The legacy plug-and-play keys as a test writes them, in the order written.
class FakeRegistry final : public host::Registry {
public:
    // The values are kept as text, including the LUN and the target, because they are served
    // through read_string. The defaults describe a disk at letter D with LUN 0 and target 0, so a
    // test spells out just what differs.
    struct Unit {
        Unit(std::string key, std::string class_text = "DiskDrive", std::string letter_text = "D",
             std::string lun_text = "0", std::string target_text = "0", std::set<std::string> left_out = {})
            : hardware_key(std::move(key)),
              class_name(std::move(class_text)),
              letter(std::move(letter_text)),
              lun(std::move(lun_text)),
              target(std::move(target_text)),
              missing(std::move(left_out)) {}
        std::string hardware_key, class_name, letter, lun, target;
        std::set<std::string> missing;  // values left out of the unit's machine key
    };

    // Writes the two linked keys that describe a unit. The first unit gets the dynamic key "Config
    // Manager\Enum\C0", whose HardWareKey value names the machine key "Enum\" plus the hardware
    // key, and the unit's own values sit under that machine key.
    void add(const Unit& u) {
        const std::string config = "Config Manager\\Enum\\C" + std::to_string(config_keys_.size());
        config_keys_.push_back(config);
        values_[{host::RegistryRoot::DynData, config}]["HardWareKey"] = u.hardware_key;
        // Units with the same hardware key share this one map. A later unit overwrites the earlier
        // values, and a value it leaves out keeps the earlier unit's text.
        auto& machine = values_[{host::RegistryRoot::LocalMachine, "Enum\\" + u.hardware_key}];
        const std::pair<const char*, std::string> fields[] = {{"Class", u.class_name},
                                                              {"CurrentDriveLetterAssignment", u.letter},
                                                              {"SCSILUN", u.lun},
                                                              {"SCSITargetID", u.target}};
        // A name in missing is not stored at all, so reading it fails. That is different from a
        // value that exists with empty text.
        for (const auto& [name, data] : fields)
            if (!u.missing.contains(name)) machine[name] = data;
    }

    // Existence checks, DWORD access and changes are all refused. Listing the dynamic keys and
    // reading strings are the two operations this registry answers.
    bool key_exists(host::RegistryRoot, std::string_view) override { return false; }
    bool create_key(host::RegistryRoot, std::string_view) override { return false; }
    // Answers for the dynamic enumeration key alone and returns the bare names C0, C1 and so on,
    // without their path. On a refusal the caller's vector is left as it was.
    bool subkeys(host::RegistryRoot root, std::string_view path, std::vector<std::string>& names) override {
        if (root != host::RegistryRoot::DynData || path != "Config Manager\\Enum") return false;
        names.clear();
        for (const auto& k : config_keys_) names.push_back(k.substr(k.rfind('\\') + 1));
        return true;
    }
    // Fails for an unknown key or an unknown value and then leaves out unchanged. Paths and value
    // names are compared with their case, unlike in the Windows registry, so "HardWareKey" must be
    // asked for exactly as add stores it.
    bool read_string(host::RegistryRoot root, std::string_view path, std::string_view value,
                     std::string& out) override {
        const auto key = values_.find({root, std::string(path)});
        if (key == values_.end()) return false;
        const auto v = key->second.find(std::string(value));
        if (v == key->second.end()) return false;
        out = v->second;
        return true;
    }
    bool read_dword(host::RegistryRoot, std::string_view, std::string_view, std::uint32_t&) override { return false; }
    bool write_dword(host::RegistryRoot, std::string_view, std::string_view, std::uint32_t) override { return false; }
    bool delete_value(host::RegistryRoot, std::string_view, std::string_view) override { return false; }

private:
    // Keeps the order of the add calls. The sorted map could not supply it, since C10 would come
    // before C2 there.
    std::vector<std::string> config_keys_;
    std::map<std::pair<host::RegistryRoot, std::string>, std::map<std::string, std::string>> values_;
};

// The bench's OS version, or the one a test sets.
class OverlaySystem final : public host::System {
public:
    explicit OverlaySystem(host::System& base) : base_(base) {}
    // While this is empty the bench's version shows through; a test may set it at any time,
    // because os_version looks at it on each call.
    std::optional<host::OsVersion> version;

    host::OsVersion os_version() override { return version.value_or(base_.os_version()); }
    host::DriveType drive_type(char letter) override { return base_.drive_type(letter); }
    bool volume_file_system(char letter, std::string& name) override { return base_.volume_file_system(letter, name); }

private:
    host::System& base_;
};

// The bench's adapter library without the entries a test names, or missing altogether.
class OverlayAspi final : public host::Aspi {
public:
    explicit OverlayAspi(host::Aspi& base) : base_(base) {}
    // The transparent comparator lets has_entry look up a string_view without building a
    // std::string.
    std::set<std::string, std::less<>> missing_entries;
    bool library_missing = false;

    // A missing library yields handle 0 and the bench's library is not touched, so its load count
    // does not change.
    host::Handle load_library(std::string_view name) override { return library_missing ? 0 : base_.load_library(name); }
    void free_library(host::Handle module) override { base_.free_library(module); }
    // Naming an entry here can only take it away. One that the bench's library lacks, or a handle
    // that it no longer serves, still gives false.
    bool has_entry(host::Handle module, std::string_view entry) override {
        return !missing_entries.contains(entry) && base_.has_entry(module, entry);
    }
    std::uint32_t support_info(host::Handle module) override { return base_.support_info(module); }
    std::uint32_t send_command(host::Handle module, host::AspiExecRequest& request) override {
        return base_.send_command(module, request);
    }
    host::Handle create_event() override { return base_.create_event(); }
    void reset_event(host::Handle event) override { base_.reset_event(event); }
    bool wait_event(host::Handle event, std::uint32_t timeout_ms) override {
        return base_.wait_event(event, timeout_ms);
    }
    void close_event(host::Handle event) override { base_.close_event(event); }

private:
    host::Aspi& base_;
};

// The bench's host with the three stand-ins; every other facet is the bench's own.
class OverlayHost final : public host::Host {
public:
    explicit OverlayHost(sim::SimMachine& base) : base_(base), system_(base.system()), aspi_(base.aspi()) {}

    OverlaySystem& overlay_system() { return system_; }
    OverlayAspi& overlay_aspi() { return aspi_; }
    // The first call creates the registry and thereby switches registry() from the bench's to the
    // hand-made one for the whole host. Even a call that adds no unit therefore hides the bench's
    // own keys.
    FakeRegistry& fake_registry() {
        if (!registry_) registry_.emplace();
        return *registry_;
    }

    host::System& system() override { return system_; }
    host::Volumes& volumes() override { return base_.volumes(); }
    host::Aspi& aspi() override { return aspi_; }
    host::Registry& registry() override {
        return registry_ ? static_cast<host::Registry&>(*registry_) : base_.registry();
    }
    host::PlugAndPlay& plug_and_play() override { return base_.plug_and_play(); }
    host::Shell& shell() override { return base_.shell(); }
    host::Files& files() override { return base_.files(); }
    host::Settings& settings() override { return base_.settings(); }
    host::Clock& clock() override { return base_.clock(); }
    host::Diagnostics& diagnostics() override { return base_.diagnostics(); }
    host::Messages& messages() override { return base_.messages(); }
    void set_messages(host::Messages* messages) override { base_.set_messages(messages); }
    host::DeviceLocks& device_locks() override { return base_.device_locks(); }
    std::string describe() override { return base_.describe(); }

private:
    sim::SimMachine& base_;
    OverlaySystem system_;
    OverlayAspi aspi_;
    std::optional<FakeRegistry> registry_;
};

class LegacyTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        restart(OsFamily::Legacy);
    }

    // A new legacy bench; a stand-in host of the old one goes with it.
    void restart(OsFamily os) {
        // The plain host is installed before the overlay is destroyed, as the library would
        // otherwise hold a pointer to a dead object. Both steps precede the base restart because
        // the overlay refers to facets of the old host.
        if (overlay_) host::install(&host());
        overlay_.reset();
        AccessTest::restart(os);
    }

    // Installs the stand-in host; the bench's devices stay where they are.
    OverlayHost& overlay() {
        // Created on first use and returned unchanged afterwards, so the settings of several calls
        // add up until the next restart.
        if (!overlay_) {
            overlay_.emplace(host());
            host::install(&*overlay_);
        }
        return *overlay_;
    }

    // Windows Me reports itself as version 4.90.
    void windows_me() { overlay().overlay_system().version = host::OsVersion{4, 90}; }

    // Whether the bench's adapter library is loaded by anyone.
    bool library_loaded() {
        host::Aspi& aspi = host().aspi();
        const host::Handle probe = aspi.load_library("wnaspi32.dll");
        aspi.free_library(probe);
        return aspi.has_entry(probe, "SendASPI32Command");
    }

    std::vector<std::string> message_boxes() { return host().shell().message_boxes(); }

    // The nodes of a freshly built list, released again.
    struct Built {
        // The count that BuildHWKEYList returned, kept apart from the nodes because the two can be
        // compared.
        int keys = 0;
        std::vector<access::HWKEYNode> nodes;
    };
    static Built build() {
        // The head is a placeholder that carries no unit, which is why the walk below starts at
        // its successor. It lives on the heap because ReleaseHWKEYList takes over its ownership.
        auto head = std::make_unique<access::HWKEYNode>();
        Built b;
        b.keys = access::BuildHWKEYList(*head);
        for (const access::HWKEYNode* n = head->next.get(); n != nullptr; n = n->next.get()) {
            // The fields are copied one by one because a node owns its successor and so can't be
            // copied whole. The copies stay unlinked; their order in the vector replaces the
            // chain.
            access::HWKEYNode copy;
            copy.diskIndex = n->diskIndex;
            copy.cdromIndex = n->cdromIndex;
            copy.key1 = n->key1;
            copy.key2 = n->key2;
            copy.letter = n->letter;
            copy.lun = n->lun;
            copy.target = n->target;
            b.nodes.push_back(std::move(copy));
        }
        // Releases the list after the copies are made. From here on head is moved from and no node
        // pointer may be used.
        access::ReleaseHWKEYList(std::move(head));
        return b;
    }

private:
    std::optional<OverlayHost> overlay_;
};

}  // namespace wqx::test
