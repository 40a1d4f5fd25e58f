// Identifying the controller model from its PAR block.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "access/access_state.h"
#include "access/block_commands.h"
#include "access/config_blocks.h"
#include "access/transport.h"
#include "access/volume_lock.h"

namespace wqx::access {

namespace {

// PAR bytes 430-435 hold the model name ("WQ4190"), 436 its suffix letter.
constexpr std::size_t kModelName = 430;
constexpr std::size_t kModelDigits = 432;
constexpr std::size_t kModelSuffix = 436;
constexpr std::size_t kModelTextLength = 7;

constexpr int kFamilyOlder = 0;
constexpr int kFamilyVariant = 5;
constexpr int kFamily4187 = 9;
constexpr int kFamily4190QT = 17;
constexpr std::int32_t kNewerSerialShift = 32;
constexpr std::uint32_t kNewerAltShift = 58;

using Page = std::array<std::uint8_t, kBlockSize>;

std::string_view Text(const Page& page, std::size_t at, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(page.data()) + at, length);
}

void SetNewerOffsets(DiskInfo& dinfo) {
    dinfo.SerialDescOffset = kNewerSerialShift;
    dinfo.AltDescOffset = kNewerAltShift;
}

int CheckNamedModel(DiskInfo& dinfo, const Page& par) {
    const std::string_view digits = Text(par, kModelDigits, 4);
    const char suffix = static_cast<char>(par[kModelSuffix]);
    set_model_name(Text(par, kModelName, kModelTextLength));
    if (digits == "4187" || digits == "4190") {
        SetNewerOffsets(dinfo);
        SetControllerFamilyCode(kFamily4187);
        return 1;
    }
    if (digits == "4172" && std::string_view("DGdg").find(suffix) != std::string_view::npos) {
        dinfo.IsVariantController = 1;
        SetControllerFamilyCode(kFamilyVariant);
    }
    return 0;
}

// Controllers without a model name in the PAR block name themselves in the 0xF0 0x2A answer.
int CheckUnnamedModel(DiskInfo& dinfo) {
    SetNewerOffsets(dinfo);
    Page page{};
    SCSICommandProcess(dinfo, kModeDataIn, ModelQueryCommand(), page);
    const std::string_view tail = Text(page, kModelDigits, page.size() - kModelDigits);
    const std::string_view name = tail.substr(0, tail.find('\0'));
    set_model_name(name);
    if (name != "4190QT") return 0;
    SetControllerFamilyCode(kFamily4190QT);
    return 1;
}

}  // namespace

int CheckControllerModel(DiskInfo& dinfo) {
    dinfo.SerialDescOffset = 0;
    dinfo.AltDescOffset = 0;
    dinfo.IsVariantController = 0;
    // The PAR query differs per family: the family left by the previous lock (of another
    // device, perhaps) must not choose it.
    SetControllerFamilyCode(kFamilyOlder);
    set_model_name({});
    Page par{};
    DoReadPAR(dinfo, par);
    if (par[kModelName] == 'W' || par[kModelName + 1] == 'Q') return CheckNamedModel(dinfo, par);
    return CheckUnnamedModel(dinfo);
}

}  // namespace wqx::access
