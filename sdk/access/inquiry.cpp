// Recognising a unit of the controller by its INQUIRY answer.
#include <algorithm>
#include <cstring>

#include "access/access_state.h"
#include "access/command_block.h"
#include "access/discovery.h"
#include "access/pass_through.h"

namespace wqx::access {

namespace {

constexpr std::uint32_t kInquiryTimeout = 2;
constexpr std::size_t kTailOffset = 5;  // the answer is handed over from INQUIRY byte 5
// Blank vendor identification and the first 14 characters of the product identification.
constexpr char kBarIdentification[] = "        USB MEMORY BAR";
constexpr int kLowerCaseFamilyCode = 3;

bool Matches(const InquiryTail& answer, std::size_t at, const char* text) {
    return std::memcmp(answer.data() + at, text, std::strlen(text)) == 0;
}

// The volume the INQUIRY goes to: in keep-handle mode the shared one when it belongs to
// the letter (or becomes it when none is shared yet).
struct InquiryVolume {
    host::Handle handle = host::kInvalidHandle;
    bool keep = false;
};

InquiryVolume OpenInquiryVolume(char letter) {
    AccessState& s = state();
    const bool keep_mode = s.KeepHandleMode != 0;
    if (keep_mode && is_valid(s.SharedDiskHandle) && s.SharedDiskLetter == letter) return {s.SharedDiskHandle, true};
    const host::Handle handle = host::current().volumes().open(letter);
    if (!is_valid(handle)) return {};
    if (keep_mode && !is_valid(s.SharedDiskHandle)) {
        s.SharedDiskHandle = handle;
        s.SharedDiskLetter = letter;
        return {handle, true};
    }
    return {handle, false};
}

}  // namespace

bool IsWQXInquiry(const InquiryTail& answer) {
    if (Matches(answer, 0, "WQX")) return true;
    if (Matches(answer, 0, "wqx")) {
        SetControllerFamilyCode(kLowerCaseFamilyCode);
        return true;
    }
    return Matches(answer, 3, kBarIdentification);
}

int VolumeInquiry(char letter, InquiryTail& answer) {
    const InquiryVolume volume = OpenInquiryVolume(letter);
    if (!is_valid(volume.handle)) return 0;

    CommandBlock cb{};
    cb.bytes[0] = kOpInquiry;
    cb.bytes[4] = static_cast<std::uint8_t>(kInquiryLength);
    PassThroughForm form;
    form.cdb_length = 6;
    form.timeout_seconds = kInquiryTimeout;
    form.buffered = true;
    std::uint8_t raw[kInquiryLength] = {};
    const bool ok = SendPassThrough(volume.handle, cb, form, raw, sizeof raw);
    if (!volume.keep) host::current().volumes().close(volume.handle);
    if (!ok) return 0;
    answer.fill(0);
    std::copy(std::begin(raw) + kTailOffset, std::end(raw), answer.begin());
    return 1;
}

}  // namespace wqx::access
