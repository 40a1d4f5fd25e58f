#include "commands/disc_image.h"

#include <array>
#include <fstream>
#include <string_view>

namespace wqx::cli {

namespace {

constexpr std::streamoff kDescriptorSize = 2048;
constexpr std::streamoff kFirstDescriptor = 16 * kDescriptorSize;
// The volume recognition area: ISO 9660 volume descriptors, or UDF's extended area.
constexpr int kDescriptorsLooked = 16;
// Standard identifiers, bytes 1 to 5 of a descriptor: ISO 9660, UDF's extended area
// and its two NSR versions.
constexpr std::array<std::string_view, 4> kIdentifiers{"CD001", "BEA01", "NSR02", "NSR03"};

}  // namespace

bool is_disc_image(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    for (int i = 0; i < kDescriptorsLooked && in; ++i) {
        std::array<char, 6> head{};
        in.seekg(kFirstDescriptor + i * kDescriptorSize);
        if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return false;
        const std::string_view identifier(head.data() + 1, 5);
        for (const std::string_view known : kIdentifiers)
            if (identifier == known) return true;
    }
    return false;
}

}  // namespace wqx::cli
