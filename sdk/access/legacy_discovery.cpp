#include "access/legacy_discovery.h"

#include <algorithm>
#include <memory>
#include <string>

#include "access/access_state.h"
#include "access/aspi_request.h"
#include "access/diagnostics.h"
#include "access/hwkey_list.h"

namespace wqx::access {

namespace {
constexpr std::uint8_t kInquiryCdbLength = 6;
constexpr std::size_t kAspiInquiryTail = 27;
constexpr std::size_t kAnswerTraceLength = 25;

// The entries of one legacy enumeration, in the order the adapters were met. The table
// has room for WQX_DEVICE_TABLE_SIZE units; a system reporting more loses the rest
// rather than writing past it.
class LegacyTable {
public:
    explicit LegacyTable(host::Handle module) : module_(module) {}

    bool full() const { return entries_.size() >= WQX_DEVICE_TABLE_SIZE; }
    int count() const { return static_cast<int>(entries_.size()); }
    UnitList take() { return std::move(entries_); }

    void add(int adapter, char letter, std::uint32_t lun, std::uint32_t target, bool disk_unit) {
        if (full()) return;
        DiskInfo entry{};
        entry.Lun = lun;
        entry.DriveLetter = letter;
        entry.AdapterId = static_cast<std::uint8_t>(adapter);
        entry.TargetId = static_cast<std::uint8_t>(target);
        entry.hAspiLibrary = module_;
        entry.IsDiskUnit = disk_unit ? 1 : 0;
        entries_.push_back(entry);
    }

private:
    host::Handle module_;
    UnitList entries_;
};

// The entries of the recognised adapter whose unit the registry puts on `letter`: the
// device's units when a node has its disk there, else one entry for the letter itself.
// A device known only by its CD-ROM unit cannot be told from another by its letter, so
// every such node also yields an entry.
void AddAdapterEntries(const HWKEYNode& head, int adapter, char letter, LegacyTable& table) {
    for (const HWKEYNode* n = head.next.get(); n != nullptr; n = n->next.get()) {
        if (n->diskIndex != 0) {
            if (n->letter[kDiskUnit] != letter) continue;
            table.add(adapter, letter, n->lun[kDiskUnit], n->target[kDiskUnit], true);
            if (n->cdromIndex != 0 || n->secondDiskIndex != 0)
                table.add(adapter, n->letter[kCdromUnit], n->lun[kCdromUnit], n->target[kCdromUnit],
                          n->secondDiskIndex != 0);
            return;
        }
        if (n->cdromIndex != 0) table.add(adapter, letter, n->lun[kCdromUnit], n->target[kCdromUnit], false);
    }
    table.add(adapter, letter, 0, 0, false);
}

// The start of the answer as zero-terminated text.
std::string AnswerText(const InquiryTail& answer) {
    std::string text;
    for (std::size_t i = 0; i < kAnswerTraceLength && answer[i] != 0; ++i) text.push_back(static_cast<char>(answer[i]));
    return text;
}

void ReleaseList(std::unique_ptr<HWKEYNode> head) {
    Debug("=== Before ReleaseHWKEYList ()===");
    ReleaseHWKEYList(std::move(head));
    Debug("=== After ReleaseHWKEYList ()===");
}

void AddRecognisedAdapters(host::Handle module, const HWKEYNode& head, LegacyTable& table) {
    const int adapters = static_cast<int>(host::current().aspi().support_info(module) & 0xFF);
    for (int j = 0; j < adapters && !table.full(); ++j) {
        InquiryTail answer{};
        AspiInquiry(module, static_cast<std::uint8_t>(j), 0, 0, answer);
        Debug(AnswerText(answer));
        if (!IsWQXInquiry(answer)) continue;
        char letter = 0;
        Debug("=== Before FindDiskLetter ()===");
        FindDiskLetter(letter, table.count());
        Debug("===  After FindDiskLetter ()===");
        AddAdapterEntries(head, j, letter, table);
    }
}

}  // namespace

int AspiInquiry(host::Handle module, std::uint8_t adapter, std::uint8_t target, std::uint8_t lun, InquiryTail& answer) {
    if (!host::current().aspi().has_entry(module, kAspiSendEntry)) {
        ReportAspiLibraryFailure();
        return 0;
    }
    // The host does not expose entry-point addresses; the module stands for both.
    DebugF("adapter_id %d %x %x\n", adapter, static_cast<unsigned>(module), static_cast<unsigned>(module));
    CommandBlock cb{};
    cb.bytes[0] = 0x12;
    cb.bytes[4] = static_cast<std::uint8_t>(kInquiryLength);
    std::uint8_t raw[kInquiryLength] = {};
    const bool ok =
        SendAspiRequest(module, AspiAddress{adapter, target, lun}, true, kInquiryCdbLength, cb, raw, sizeof raw);
    answer.fill(0);
    std::copy_n(raw + 5, kAspiInquiryTail, answer.begin());
    return ok ? 1 : 0;
}

void ReportAspiLibraryFailure() { host::current().shell().message_box("Call wnaspi32.dll fail", ""); }

int AspiAdapterCount(host::Handle module) {
    host::Aspi& aspi = host::current().aspi();
    if (!aspi.has_entry(module, kAspiSupportEntry)) {
        ReportAspiLibraryFailure();
        return 0;
    }
    return static_cast<int>(aspi.support_info(module) & 0xFF);
}

UnitList EnumerateLegacyUnits() {
    auto head = std::make_unique<HWKEYNode>();
    Debug("=== Before Parsing Disk Letter ()===");
    BuildHWKEYList(*head);
    Debug("=== After Parsing Disk Letter ()===");

    host::Aspi& aspi = host::current().aspi();
    const host::Handle module = aspi.load_library(kAspiLibraryName);
    if (!is_valid(module)) {
        ReleaseHWKEYList(std::move(head));
        return {};
    }
    if (!aspi.has_entry(module, kAspiSupportEntry)) {
        ReportAspiLibraryFailure();
        ReleaseHWKEYList(std::move(head));
        aspi.free_library(module);
        return {};
    }
    LegacyTable table(module);
    AddRecognisedAdapters(module, *head, table);
    ReleaseList(std::move(head));
    // The entries keep the module's value: every open loads the library again.
    aspi.free_library(module);
    return table.take();
}

}  // namespace wqx::access
