// The embedded boot programs, read back by a disassembler nobody here wrote (objdump):
// each starts where its loader jumps, with the instructions the loader relies on, and
// checks the 0x55 0xAA mark of what it loads at the address that sector lands at.
#include <algorithm>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "partition/fat_boot_code.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace wqx::partition {
namespace {

struct Program {
    const char* name;
    std::span<const std::uint8_t> (*code)();
    unsigned load_address;           // where the program runs
    std::vector<std::string> entry;  // its first instructions, as objdump prints them
    std::vector<std::string> holds;  // instructions it must contain somewhere
};

// One instruction per line, "mnemonic operands" with the spacing folded.
std::vector<std::string> Disassemble(std::span<const std::uint8_t> code, unsigned address) {
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "code.bin").string();
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(code.data(), 1, code.size(), f);
    std::fclose(f);
    char vma[16];
    std::snprintf(vma, sizeof vma, "0x%x", address);
    const testsupport::ToolOutcome r = testsupport::RunTool(
        "objdump -D -b binary -m i8086 -M intel --adjust-vma=" + std::string(vma) + " " + testsupport::Quoted(file));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const auto tab2 = line.find('\t', line.find('\t') + 1);
        if (line.find(":\t") == std::string::npos || tab2 == std::string::npos) continue;
        std::istringstream words(line.substr(tab2 + 1));
        std::string folded, word;
        while (words >> word) folded += (folded.empty() ? "" : " ") + word;
        lines.push_back(folded);
    }
    return lines;
}

const Program kPrograms[] = {
    {"mbr_loader",
     MbrLoaderCode,
     kMbrLoadAddress,
     {"cli", "xor ax,ax", "mov ss,ax", "mov sp,0x7c00"},
     {"rep movs WORD PTR es:[di],WORD PTR ds:[si]", "cmp WORD PTR ds:0x7dfe,0xaa55", "jmp 0x0:0x7c00"}},
    {"fat1216_boot",
     Fat1216BootCode,
     0x7C00 + kFat1216BootCodeOffset,
     {"cli", "xor ax,ax", "mov ss,ax", "mov sp,0x7c00"},
     {"mov BYTE PTR ds:0x7c24,dl", "int 0x13", "jmp 0x70:0x0", "int 0x19"}},
    {"fat32_boot",
     Fat32BootCode,
     0x7C00 + kFat32BootCodeOffset,
     {"cli", "xor ax,ax", "mov ss,ax", "mov sp,0x7c00"},
     {"mov BYTE PTR ds:0x7c40,dl", "cmp WORD PTR ds:0x7ffe,0xaa55", "jmp 0x7e00", "int 0x19"}},
    {"fat32_boot2",
     Fat32BootCode2,
     0x7E00,
     {"movzx eax,BYTE PTR ds:0x7c10", "mul DWORD PTR ds:0x7c24"},
     {"mov eax,ds:0x7c2c", "jmp 0x70:0x0"}},
};

class BootProgram : public ::testing::TestWithParam<Program> {};

TEST_P(BootProgram, DisassemblesToItsEntryAndChecks) {
    const Program& p = GetParam();
    const std::vector<std::string> code = Disassemble(p.code(), p.load_address);
    ASSERT_GE(code.size(), p.entry.size());
    for (std::size_t i = 0; i < p.entry.size(); ++i) EXPECT_EQ(code[i], p.entry[i]) << "instruction " << i;
    for (const std::string& wanted : p.holds)
        EXPECT_NE(std::find(code.begin(), code.end(), wanted), code.end()) << "no \"" << wanted << "\"";
}

INSTANTIATE_TEST_SUITE_P(Embedded, BootProgram, ::testing::ValuesIn(kPrograms),
                         [](const auto& program) { return std::string(program.param.name); });

}  // namespace
}  // namespace wqx::partition
