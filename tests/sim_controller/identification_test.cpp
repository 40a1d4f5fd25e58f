// What a host learns from the identification answers: recognition by INQUIRY, the
// model check (PAR, then 0xF0 0x2A), the capacity fields and the CID strings.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace wqx::sim::testing {
namespace {

std::string text(const Bytes& b, std::size_t at, std::size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 1]} << 8) |
           b[at];
}

// A USB string descriptor of the CID, decoded as the host does (low bytes).
std::string descriptor_text(const Bytes& cid, std::size_t at) {
    std::string s;
    const int n = (cid[at] - 2) / 2;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(cid[at + 2 + 2 * static_cast<std::size_t>(i)]));
    return s;
}

// The host's model check: the PAR block (0xF0 0x04 when nothing is known yet), then,
// without a model name, the 0xF0 0x2A answer. Returns the family code.
int family_code(Dev& d) {
    const Bytes par = d.answer(cdb(0xF0, 0x04, {{11, 1}}), 512);
    if (par[430] == 'W' || par[431] == 'Q') {
        const std::string digits = text(par, 432, 4);
        if (digits == "4187" || digits == "4190") return 9;
        const char suffix = static_cast<char>(par[436]);
        if (digits == "4172" && std::strchr("DGdg", suffix) != nullptr) return 5;
        return 0;
    }
    const Bytes alt = d.answer(cdb(0xF0, 0x2A, {{11, 1}}), 512);
    return std::string(reinterpret_cast<const char*>(alt.data() + 432)) == "4190QT" ? 17 : 0;
}

class Identification : public ::testing::TestWithParam<Model> {};

TEST_P(Identification, ModelCheckFindsTheFamily) {
    Dev d(GetParam());
    const int expected[] = {0, 5, 9, 9, 17};
    EXPECT_EQ(family_code(d), expected[static_cast<int>(GetParam())]);
}

// N in the fields the family's host reads, 0 in every other size field.
TEST_P(Identification, CapacityStandsOnlyInTheFamilysFields) {
    constexpr std::uint32_t kCapacity = 0x00123456;
    Dev d(GetParam(), kCapacity);
    struct Where {
        bool par504, flash16, flash20, flash28;
    };
    const Where where[] = {{true, false, true, false},
                           {false, true, true, false},
                           {false, false, false, true},
                           {false, false, false, true},
                           {false, false, false, true}};
    const Where w = where[static_cast<int>(GetParam())];
    const Bytes par = d.answer(d.qt() ? cdb(0xF0, 0x2A, {{11, 1}}) : cdb(0xF0, 0x04, {{11, 1}}), 512);
    const Bytes flash = d.answer(d.qt()      ? cdb(0xF0, 0x06, {{11, 1}})
                                 : d.older() ? cdb(0xF0, 0x20, {{11, 1}})
                                             : cdb(0xF0, 0x20, {{11, 1}, {12, 7}}),
                                 512);
    EXPECT_EQ(le32(par, 504), w.par504 ? kCapacity : 0u);
    EXPECT_EQ(be32(flash, 16), w.flash16 ? kCapacity : 0u);
    EXPECT_EQ(be32(flash, 20), w.flash20 ? kCapacity : 0u);
    EXPECT_EQ(be32(flash, 28), w.flash28 ? kCapacity : 0u);
}

TEST_P(Identification, CidCarriesTheUsbIdentityAtTheFamilysOffsets) {
    Dev d(GetParam());
    const Bytes cid = d.read_cid();
    ASSERT_EQ(cid.size(), d.profile().cid_bytes);
    EXPECT_EQ(cid[0], 0x12);
    EXPECT_EQ(cid[1], 0x01);
    EXPECT_EQ(cid[8] | cid[9] << 8, 0x1E3D);
    EXPECT_EQ(cid[10] | cid[11] << 8, 0x1000);
    const std::size_t shift = d.older() ? 0 : 32;
    EXPECT_FALSE(descriptor_text(cid, 22 + shift).empty());
    EXPECT_FALSE(descriptor_text(cid, 84 + shift).empty());
    EXPECT_EQ(descriptor_text(cid, 146 + shift), "SN0001");
}

// RAM byte 256 of page 16 is 0 through every RAM command of the family, and the
// answers are the same bytes on every device of a model.
TEST_P(Identification, RamPagesAreDeterministic) {
    Dev a(GetParam());
    Dev b(GetParam(), kN / 2);
    const Cdb page16 = a.qt()      ? cdb(0xF0, 0x04, {{2, 16}, {11, 3}})
                       : a.older() ? cdb(0xF0, 0x2A, {{7, 16}, {11, 3}})
                                   : cdb(0xF0, 0x30, {{2, 16}, {4, 4}, {11, 2}});
    const std::size_t n = a.qt() || a.older() ? 1536 : 1024;
    const Bytes ram = a.answer(page16, n);
    EXPECT_EQ(ram[256], 0);
    EXPECT_EQ(ram, b.answer(page16, n));
    if (!a.qt() && !a.older()) {
        // 0xF0 0x2A reads the same pages on these models.
        const Bytes same = a.answer(cdb(0xF0, 0x2A, {{7, 16}, {11, 2}}), 1024);
        EXPECT_EQ(same, ram);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Identification, ::testing::ValuesIn(kAllModels), ModelName{});

struct InquiryCase {
    Signature signature;
    int mode;  // 0: a disk unit, 5: a CD-ROM unit
    const char* flags;
    bool bar;
};

class Inquiry : public ::testing::TestWithParam<InquiryCase> {};

TEST_P(Inquiry, AnswersTheSignatureAndTheUnitType) {
    const InquiryCase& c = GetParam();
    Dev d(Model::M4190, kN, c.signature);
    d.apply_mode(c.mode, {0, 0, 0, 0});
    const Bytes a = d.answer(cdb(0x12, 0, {{4, 36}}), 36);
    EXPECT_EQ(a[0], c.mode == 5 ? 0x05 : 0x00);
    EXPECT_EQ(a[1] & 0x80, 0x80);
    EXPECT_EQ(text(a, 5, 3), std::string(c.flags, 3));
    EXPECT_EQ(text(a, 8, 22) == "        USB MEMORY BAR", c.bar);
}

INSTANTIATE_TEST_SUITE_P(Signatures, Inquiry,
                         ::testing::Values(InquiryCase{Signature::Upper, 0, "WQX", false},
                                           InquiryCase{Signature::Lower, 0, "wqx", false},
                                           InquiryCase{Signature::Bar, 0, "\0\0\0", true},
                                           InquiryCase{Signature::Upper, 5, "WQX", false},
                                           InquiryCase{Signature::Bar, 5, "\0\0\0", true}));

TEST(InquiryLength, HonoursTheAllocationLength) {
    struct Case {
        int alloc;
        std::size_t buffer;
        bool good;
        std::uint32_t transferred;
    };
    // The data phase is the allocation length: the 36-byte answer cut to it, or
    // followed by zeros; any other phase is refused.
    const Case cases[] = {{36, 36, true, 36}, {5, 5, true, 5},    {0, 0, true, 0},     {255, 255, true, 255},
                          {5, 36, false, 0},  {36, 20, false, 0}, {255, 64, false, 0}, {0x124, 0x124, true, 0x124}};
    for (const Case& c : cases) {
        Dev d(Model::Older);
        Bytes buf(c.buffer, 0xEE);
        const Outcome o = d.in(cdb(0x12, 0, {{3, c.alloc >> 8}, {4, c.alloc & 0xFF}}), buf);
        EXPECT_EQ(o.good, c.good) << "alloc " << c.alloc << " buffer " << c.buffer;
        EXPECT_EQ(o.transferred, c.transferred) << "alloc " << c.alloc;
        if (c.good && c.buffer > 36) {
            EXPECT_EQ(buf[4], 31);
            EXPECT_EQ(Bytes(buf.begin() + 36, buf.end()), Bytes(c.buffer - 36, 0)) << "alloc " << c.alloc;
        }
    }
}

TEST(InquiryLength, RefusesVitalProductData) {
    Dev d(Model::M4190);
    Bytes buf(36);
    EXPECT_EQ(d.in(cdb(0x12, 0x01, {{4, 36}}), buf).sense, sense::kInvalidFieldInCdb);
}

TEST(CidQuery, TakesEveryAttemptAndRefusesOtherParameters) {
    Dev d(Model::M4190QT);
    for (std::uint8_t attempt = 0; attempt < 5; ++attempt) {
        Bytes a(1536, 0xEE);
        ASSERT_TRUE(d.in(d.cid_query(attempt), a).good) << "attempt " << int(attempt);
        EXPECT_TRUE(std::equal(d.nv.cid.begin(), d.nv.cid.end(), a.begin()));
    }
    const Cdb good = d.cid_query(0);
    const std::pair<int, int> changes[] = {
        {5, 5}, {7, good[7] ^ 0x20}, {9, 0x31}, {2, good[2] + 1}, {3, good[3] + 1}, {11, 2}, {12, 1}};
    for (const auto& [index, value] : changes) {
        Cdb c = good;
        c[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
        Bytes a(1536);
        EXPECT_EQ(d.in(c, a).sense, sense::kInvalidFieldInCdb) << "byte " << index << " = " << value;
    }
}

// Newer models answer the first n sectors and show the strings 32 bytes later than
// older ones.
TEST(CidRead, NewerModelsAnswerTheFirstNSectors) {
    Dev d(Model::M4187);
    for (int n = 1; n <= 4; ++n) {
        Bytes a(512 * static_cast<std::size_t>(n), 0xEE);
        const Outcome o = d.in(cdb(0xF0, 0x02, {{11, n}}), a);
        ASSERT_TRUE(o.good);
        EXPECT_EQ(o.transferred, 512u * static_cast<unsigned>(n));
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + 512 * n, d.nv.cid.begin()));
    }
    const Bytes sector0 = d.answer(cdb(0xF0, 0x02, {{11, 1}}), 512);
    EXPECT_EQ(sector0[22], 0);
    EXPECT_EQ(descriptor_text(sector0, 54), "Generic");
    EXPECT_EQ(descriptor_text(sector0, 116), "USB Flash Disk");
}

}  // namespace
}  // namespace wqx::sim::testing
