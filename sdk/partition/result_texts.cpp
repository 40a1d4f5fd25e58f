// The console's texts for the results of the partition operations, for every front end.
#include <cstddef>

#include "wqx/codes.h"
#include "wqx/partition.h"

namespace {

struct ResultText {
    unsigned code;
    const char* text;
};

// The order of the rows is free as long as no code appears twice, because the lookup returns the
// first match; a result without a row gets kPartitionFail.
constexpr ResultText kPartitionTexts[] = {
    {WQX_RESULT_SUCCESS, "Partition success, Please re-plug device!!"},
    {WQX_RESULT_MODE_NOT_SUPPORTED, " The Mode Not Support, please choose again"},
    {WQX_RESULT_DISK_NOT_OPENED, " The Disk can't open, please choose Disk again"},
    {WQX_RESULT_RESERVED_TOO_LARGE, " The Reserve Area over size, please resize again"},
    {WQX_RESULT_WRITE_PROTECTED, " The Disk Write Protect, please un-writeprotect and try again"},
};
constexpr const char* kPartitionFail = "Partition fail";

constexpr ResultText kReFormatTexts[] = {
    {WQX_RESULT_SUCCESS, "Re-Format success, please re-plug device"},
    {WQX_RESULT_WRITE_PROTECTED, "Device is Write-Protect, please un-lock first"},
    {WQX_RESULT_REGION_NOT_PRESENT, "This Deice not support your selection, please select another one"},
};
constexpr const char* kReFormatFail = "Re-Format Fail";

// N is deduced from the array, so a new row needs no count to be kept in step. The pointers
// returned are to string literals, which live as long as the program and are not the caller's to
// free.
template <std::size_t N>
const char* TextOf(const ResultText (&texts)[N], unsigned code, const char* otherwise) {
    for (const ResultText& t : texts)
        if (t.code == code) return t.text;
    return otherwise;
}

}  // namespace

extern "C" {

WQX_API const char* GetPartitionResultText(unsigned int result) {
    return TextOf(kPartitionTexts, result, kPartitionFail);
}

WQX_API const char* GetReFormatResultText(int result) {
    // A negative result keeps its bits in the cast: -1 is looked up as 4294967295.
    return TextOf(kReFormatTexts, static_cast<unsigned>(result), kReFormatFail);
}
}
