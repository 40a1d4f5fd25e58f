// The files facet on the system's own file handles (wine's here): the library's stream
// modes over CreateFileA handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "host/windows/windows_files.h"

namespace wqx::host::windows_host {
namespace {

// A relative name, so the file lands in the working directory of the test run.
constexpr char kPath[] = "files_test.bin";

TEST(WindowsFiles, StreamsOverWin32HandlesInTheLibrarysModes) {
    WindowsFiles files(win32());
    // A leftover of an earlier run would make the two opens below succeed.
    std::remove(kPath);
    EXPECT_EQ(files.open(kPath, "rb"), nullptr) << "rb opens existing files only";
    EXPECT_EQ(files.open(kPath, "rb+"), nullptr);

    std::FILE* f = files.open(kPath, "wb+");
    ASSERT_NE(f, nullptr);
    // Fourteen bytes with the terminator: 6 letters, a zero, 4 letters, CR, LF, and the closing
    // zero. A text-mode stream or a string copy would change or cut them.
    const char bytes[] = "sector\0zero\r\n";
    ASSERT_EQ(std::fwrite(bytes, 1, sizeof bytes, f), sizeof bytes);
    // An update stream needs a reposition between writing and reading.
    std::rewind(f);
    char back[sizeof bytes] = {};
    ASSERT_EQ(std::fread(back, 1, sizeof back, f), sizeof back) << "wb+ reads too";
    std::fclose(f);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0) << "binary: no line-end translation";

    f = files.open(kPath, "rb+");
    ASSERT_NE(f, nullptr);
    // Overwrites the first byte only; the length of 14 checked below shows that nothing was
    // truncated.
    ASSERT_EQ(std::fputc('S', f), 'S');
    std::fclose(f);
    f = files.open(kPath, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'S');
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof bytes)) << "rb+ keeps the rest";
    std::fclose(f);

    EXPECT_EQ(files.open(kPath, "a"), nullptr) << "not a mode of the library";
    std::remove(kPath);
}

}  // namespace
}  // namespace wqx::host::windows_host
