#include "access/hwkey_list.h"

#include <functional>
#include <string_view>
#include <vector>

#include "access/diagnostics.h"
#include "access/hwkey_match.h"
#include "host/host.h"

namespace wqx::access {

namespace {

using host::RegistryRoot;

constexpr char kConfigManagerEnum[] = "Config Manager\\Enum";
constexpr char kMachineEnum[] = "Enum\\";
constexpr std::string_view kCdromClass = "CDROM";

enum class Step { Next, Stop, Fail };
enum class WalkEnd { Completed, Stopped, Failed };
using KeyVisit = std::function<Step(const std::string& key)>;

// A registry text as a 260-byte buffer receives it: one that does not fit fails.
bool ReadText(RegistryRoot root, const std::string& path, std::string_view value, std::string& out) {
    return host::current().registry().read_string(root, path, value, out) && out.size() < kHardwareKeySize;
}

std::string MachineKey(const std::string& hardware_key) { return kMachineEnum + hardware_key; }

// The leading decimal digits, as the registry keeps numbers in these keys as text.
std::uint32_t Decimal(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// Every matching hardware key under "Config Manager\Enum", in the registry's order.
WalkEnd ForEachMatchingKey(bool windows_me, const KeyVisit& visit) {
    std::vector<std::string> names;
    if (!host::current().registry().subkeys(RegistryRoot::DynData, kConfigManagerEnum, names)) return WalkEnd::Failed;
    for (const std::string& name : names) {
        std::string key;
        if (name.size() >= kHardwareKeySize ||
            !ReadText(RegistryRoot::DynData, std::string(kConfigManagerEnum) + "\\" + name, "HardWareKey", key))
            return WalkEnd::Failed;
        if (!HardwareKeyMatches(key, windows_me)) continue;
        switch (visit(key)) {
        case Step::Next:
            break;
        case Step::Stop:
            return WalkEnd::Stopped;
        case Step::Fail:
            return WalkEnd::Failed;
        }
    }
    return WalkEnd::Completed;
}

// The unit of `key`: its class picks the slot, the rest fills it.
bool ReadUnit(HWKEYNode& node, const std::string& key) {
    const std::string path = MachineKey(key);
    std::string text;
    if (!ReadText(RegistryRoot::LocalMachine, path, "Class", text)) return false;
    int unit = kDiskUnit;
    if (text.starts_with(kCdromClass)) {
        node.cdromIndex = kCdromUnit;
        unit = kCdromUnit;
    } else if (node.diskIndex != 0 && node.key2 == key) {
        // The device's second disk unit takes the other slot instead of replacing the first.
        node.secondDiskIndex = kCdromUnit;
        unit = kCdromUnit;
    } else {
        node.diskIndex = kDiskUnit;
    }
    const auto slot = static_cast<std::size_t>(unit);
    if (!ReadText(RegistryRoot::LocalMachine, path, "CurrentDriveLetterAssignment", text)) return false;
    node.letter[slot] = text.empty() ? '\0' : text[0];
    if (!ReadText(RegistryRoot::LocalMachine, path, "SCSILUN", text)) return false;
    node.lun[slot] = Decimal(text);
    if (!ReadText(RegistryRoot::LocalMachine, path, "SCSITargetID", text)) return false;
    node.target[slot] = Decimal(text);
    return true;
}

HWKEYNode* FindDeviceNode(HWKEYNode& head, const std::string& key, bool windows_me) {
    for (HWKEYNode* n = head.next.get(); n != nullptr; n = n->next.get())
        if (SameDeviceKey(key, n->key1, windows_me)) return n;
    return nullptr;
}

HWKEYNode& LastNode(HWKEYNode& head) {
    HWKEYNode* n = &head;
    while (n->next) n = n->next.get();
    return *n;
}

// The debugger channel takes zero-terminated text: a letter never read ends the line.
void DebugCText(const std::string& text) { Debug(std::string_view(text.c_str())); }

}  // namespace

int BuildHWKEYList(HWKEYNode& head) {
    const bool windows_me = IsWindowsMe() != 0;
    int matches = 0;
    const WalkEnd end = ForEachMatchingKey(windows_me, [&](const std::string& key) {
        ++matches;
        if (HWKEYNode* node = FindDeviceNode(head, key, windows_me)) {
            node->key2 = key;
            return ReadUnit(*node, key) ? Step::Next : Step::Fail;
        }
        // A node joins the list only once its unit is read; one that fails is dropped.
        auto fresh = std::make_unique<HWKEYNode>();
        fresh->key1 = key;
        if (!ReadUnit(*fresh, key)) return Step::Fail;
        LastNode(head).next = std::move(fresh);
        return Step::Next;
    });
    return end == WalkEnd::Failed ? 0 : matches;
}

void ReleaseHWKEYList(std::unique_ptr<HWKEYNode> head) {
    if (!head) return;
    while (std::unique_ptr<HWKEYNode> node = std::move(head->next)) {
        Debug("Releaseing now...");
        DebugCText(Format(" CDROMExist[%c] , RemoveExist[%c]", node->letter[kCdromUnit], node->letter[kDiskUnit]));
        head->next = std::move(node->next);
    }
}

int FindDiskLetter(char& letter, int index) {
    letter = kNoLetter;
    int number = 0;
    bool found = false;
    ForEachMatchingKey(IsWindowsMe() != 0, [&](const std::string& key) {
        if (number++ != index) return Step::Next;
        std::string text;
        if (!ReadText(RegistryRoot::LocalMachine, MachineKey(key), "CurrentDriveLetterAssignment", text))
            return Step::Fail;
        letter = text.empty() ? '\0' : text[0];
        found = letter != kNoLetter;
        return Step::Stop;
    });
    return found ? 1 : 0;
}

}  // namespace wqx::access
