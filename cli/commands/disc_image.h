// Whether a file is a CD-ROM image: an ISO 9660 or a UDF file system, recognised by the
// volume descriptors that both start at byte 32768 (sector 16 of 2048 bytes).
#pragma once

#include <filesystem>

namespace wqx::cli {

bool is_disc_image(const std::filesystem::path& file);

}  // namespace wqx::cli
