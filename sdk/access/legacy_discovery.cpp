#include "access/legacy_discovery.h"

#include <algorithm>

#include "access/aspi_request.h"
#include "access/diagnostics.h"

namespace wqx::access {

namespace {
constexpr std::uint8_t kInquiryCdbLength = 6;
constexpr std::size_t kAspiInquiryTail = 27;
}  // namespace

int AspiInquiry(host::Handle module, std::uint8_t adapter, std::uint8_t target, std::uint8_t lun,
                InquiryTail& answer) {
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
    const bool ok = SendAspiRequest(module, AspiAddress{adapter, target, lun}, true, kInquiryCdbLength, cb, raw,
                                    sizeof raw);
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

int EnumerateLegacyDisks() { return 0; }

int CountLegacyHardwareKeys() { return 0; }

}  // namespace wqx::access
