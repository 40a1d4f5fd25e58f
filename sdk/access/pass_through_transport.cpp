// The transport of the current system family: a volume handle per locked record and
// the pass-through request on it.
#include "access/access_state.h"
#include "access/diagnostics.h"
#include "access/pass_through.h"
#include "access/transport_backends.h"
#include "access/volume_lock.h"

namespace wqx::access {

namespace {

bool RecognisedLetter(char letter) {
    InquiryTail answer{};
    return VolumeInquiry(letter, answer) != 0 && IsWQXInquiry(answer);
}

// NTFS holds its volume open under the library's feet unless it is locked; the
// operations that rewrite a whole unit also lock it on OS major version 6.
bool NeedsVolumeLock(char letter, int vistaFlag) {
    return DoCheckNTFS(letter) != 0 || (vistaFlag != 0 && CheckRealWinVistaOS() != 0);
}

bool UsesSharedDisk(const DiskInfo& dinfo) {
    return state().KeepHandleMode != 0 && is_valid(state().SharedDiskHandle) &&
           state().SharedDiskLetter == dinfo.DriveLetter;
}

int LockVolume(DiskInfo& dinfo, int vistaFlag) {
    host::Volumes& volumes = host::current().volumes();
    const host::Handle handle = volumes.open(dinfo.DriveLetter);
    int result = 0;
    if (is_valid(handle)) {
        if (NeedsVolumeLock(dinfo.DriveLetter, vistaFlag)) volumes.lock(handle);
        result = 1;
    }
    dinfo.hDisk = handle;
    dinfo.IsNewController = CheckControllerModel(dinfo) != 0 ? 1 : 0;
    return result;
}

int UnlockVolume(DiskInfo& dinfo, int vistaFlag) {
    if (!is_valid(dinfo.hDisk)) return 0;
    host::Volumes& volumes = host::current().volumes();
    if (NeedsVolumeLock(dinfo.DriveLetter, vistaFlag)) volumes.unlock(dinfo.hDisk);
    volumes.close(dinfo.hDisk);
    dinfo.hDisk = host::kInvalidHandle;
    return 1;
}

std::uint32_t LastSystemError() { return host::current().plug_and_play().last_error(); }

class PassThrough final : public Transport {
public:
    // The recognised letters D to W, in order.
    UnitList Enumerate() const override {
        UnitList units;
        for (int i = 0; i < kLetterCount; ++i) {
            const char letter = static_cast<char>(kFirstLetter + i);
            if (!RecognisedLetter(letter)) continue;
            DiskInfo entry{};
            entry.DriveLetter = letter;
            units.push_back(entry);
        }
        return units;
    }

    int OpenUnit(const DiskInfo& entry, DiskInfo& dinfo) const override {
        dinfo.DriveLetter = entry.DriveLetter;
        return 1;
    }

    LetterOpen OpenLetter(DiskInfo& dinfo, char letter) const override {
        if (!RecognisedLetter(letter)) return LetterOpen::NotFound;
        dinfo.DriveLetter = letter;
        dinfo.IsNewController = 0;
        return LetterOpen::Found;
    }

    void Close(DiskInfo&) const override {}

    int Lock(DiskInfo& dinfo, int vistaFlag) const override {
        if (!UsesSharedDisk(dinfo)) return LockVolume(dinfo, vistaFlag);
        // No model check: the family code keeps its value.
        dinfo.SerialDescOffset = 0;
        dinfo.AltDescOffset = 0;
        dinfo.hDisk = state().SharedDiskHandle;
        return 1;
    }

    int Unlock(DiskInfo& dinfo, int vistaFlag) const override {
        if (state().KeepHandleMode == 0) return UnlockVolume(dinfo, vistaFlag);
        // The shared volume stays open; a volume of another letter is released as usual.
        if (dinfo.hDisk != state().SharedDiskHandle) UnlockVolume(dinfo, vistaFlag);
        return 1;
    }

    bool IsOpen(const DiskInfo& record) const override { return is_valid(record.hDisk); }
    bool CarriesDirectRequests() const override { return true; }

    bool Send(const Route& route, const CommandBlock& cb, void* buffer, std::uint32_t length,
              const TransferTerms& terms) const override {
        PassThroughForm form;
        form.direction = terms.data_in ? host::DataDirection::In : host::DataDirection::Out;
        form.timeout_seconds = terms.timeout_seconds;
        form.buffered = terms.buffered;
        form.lun = terms.lun;
        const bool ok = SendPassThrough(route.volume, cb, form, buffer, length);
        if (!ok) Note(terms.note);
        return ok;
    }

private:
    static void Note(FailureNote note) {
        if (note == FailureNote::SystemError) DebugF("%02X", LastSystemError());
        if (note == FailureNote::WriteFailed) Debug("SCSICommandWrite fail!\n");
    }
};

}  // namespace

const Transport& PassThroughTransport() {
    static const PassThrough transport;
    return transport;
}

}  // namespace wqx::access
