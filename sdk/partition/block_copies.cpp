#include <algorithm>

#include "access/family_table.h"
#include "partition/layout_fields.h"
#include "partition/mode_change.h"

namespace wqx::partition {

BlockCopies::BlockCopies(const LayoutRecords& records) : cid(records.cid) {
    // The source is const; its buffer is only read.
    auto& source = const_cast<LayoutRecords&>(records).wpro;
    std::copy(source.all().begin(), source.all().end(), wpro.all().begin());
}

void BlockCopies::PrepareWproWrite() {
    if (!access::CurrentFamily().lun_config_in_wpro) return;
    const auto all = wpro.all();
    std::copy_n(cid.begin() + cid::kLunConfig, cid::kLunConfigSize, all.begin() + security::wpro::kLunConfigMirror);
    std::copy_n(all.begin(), security::wpro::kBlockSize, all.begin() + security::wpro::kBlockSize);
}

}  // namespace wqx::partition
