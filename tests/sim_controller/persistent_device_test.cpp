// A controller bound to its device folder: files, persistence across objects and
// processes, fault injection, the trace, and corrupt files.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "sim/controller/persistent_device.h"

namespace wqx::sim::testing {
namespace {

// Drives a PersistentDevice through its folder on disk and checks both what the objects report and
// what the files hold. Each Persistent test gets a new temporary folder in which SetUp creates a
// device; open() then binds one or more objects to it. Commands pass through run(), on which
// read_cid, configure_mode1 and login build. State set through one object is looked for in a
// second object, in a forked process or after a reopen. The TraceEntry tests at the end need no
// device and compare the JSON, text and line forms of an entry.
class TempDir {
public:
    TempDir() {
        // The counter separates folders within one process, the pid separates test processes
        // running side by side, and the random number avoids a folder left behind by an earlier
        // process with the same pid.
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() / ("wqx_controller_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter++) + "_" + std::to_string(std::random_device{}()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when the folder cannot be
        // removed.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Returns the raw bytes. A file that cannot be opened gives an empty vector, not an error.
Bytes file_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void put_file(const fs::path& p, std::string_view text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

// 65,536 sectors of 512 bytes, so media.img is 32 MiB and the last valid sector is 65,535.
constexpr std::uint64_t kSectors = 1u << 16;

class Persistent : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceDir d(dev);
        PersistentDevice::create(d, id);
    }
    // Each call builds a new object with its own DeviceDir on the same folder, so two calls act as
    // two users of one device.
    std::unique_ptr<PersistentDevice> open() { return std::make_unique<PersistentDevice>(DeviceDir(dev)); }

    // The size of data is the length of the data phase, so callers size the buffer before the
    // call. A data-in command overwrites its contents.
    static Outcome run(PersistentDevice& p, const Cdb& c, Direction dir, Bytes& data, std::uint8_t lun = 0,
                       const TransportInfo& info = {}) {
        return p.execute(Command{c, lun, dir, data}, info);
    }
    static Bytes read_cid(PersistentDevice& p) {
        Bytes b(2048);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
        // in a function that returns Bytes.
        EXPECT_TRUE(run(p, cdb(0xF0, 0x02, {{11, 4}}), Direction::In, b).good);
        return b;
    }
    // Mode 1 with a password, written as a mode change leaves a 4190 (WPRO in the CID).
    static void configure_mode1(PersistentDevice& p, std::string_view pw, std::uint32_t security) {
        // Starts from the present CID so that the bytes not set below, such as the USB strings,
        // keep their values.
        Bytes cid = read_cid(p);
        const std::uint8_t lun[] = {0x00, 0x3D, 0x30, 0x30, 0x30, 0x30, 0x30};
        std::copy(std::begin(lun), std::end(lun), cid.begin() + 377);
        // Sectors 1, 2 and 3 get the same fields, relative to the sector start: 64 and 65 hold a
        // flag and the password length, the password follows from 66, and 484 to 487 hold the
        // security size.
        for (std::size_t s = 1; s < 4; ++s) {
            const std::size_t w = 512 * s;
            cid[w + 64] = 1;
            cid[w + 65] = static_cast<std::uint8_t>(pw.size());
            std::copy(pw.begin(), pw.end(), cid.begin() + static_cast<std::ptrdiff_t>(w + 66));
            // Big-endian: a security size of 1,024 (0x400) is stored as 00 00 04 00.
            for (int i = 0; i < 4; ++i)
                cid[w + 484 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(security >> (24 - 8 * i));
        }
        // A failed ASSERT here leaves only this helper. The calling test records the failure but
        // runs on.
        ASSERT_TRUE(run(p, cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, cid).good);
        Bytes none;
        ASSERT_TRUE(run(p, cdb(0xF0, 0x2C), Direction::In, none).good);
    }
    // Sends a 512-byte record: 1, the password length, then the password from byte 2, so "pw"
    // starts 01 02 'p' 'w'. The length has to fit in one byte. The trace test relies on this
    // layout when it looks for the masked password.
    static Outcome login(PersistentDevice& p, std::string_view pw) {
        Bytes rec(512);
        rec[0] = 1;
        rec[1] = static_cast<std::uint8_t>(pw.size());
        std::copy(pw.begin(), pw.end(), rec.begin() + 2);
        return run(p, cdb(0xF1, 0x11, {{11, 1}}), Direction::Out, rec);
    }

    // Must stay above dev, whose initialiser calls tmp.path(); members are initialised in the
    // order they are declared.
    TempDir tmp;
    fs::path dev = tmp.path() / "devices" / "1";
    DeviceIdentity id{Model::M4190, kSectors, "SER1", Signature::Lower, 0x1E3D, 0x1001};
};

TEST_F(Persistent, CreateWritesTheFolderAndOpenReadsTheIdentity) {
    for (const char* f : {"device.json", "cid.bin", "ram.json", "faults.json", "media.img"})
        EXPECT_TRUE(fs::exists(dev / f)) << f;
    EXPECT_FALSE(fs::exists(dev / "wpro.bin")) << "the 4190 keeps its WPRO block in the CID";
    EXPECT_EQ(fs::file_size(dev / "media.img"), kSectors * 512);
    const auto p = open();
    EXPECT_EQ(p->identity().model, id.model);
    EXPECT_EQ(p->identity().capacity_sectors, id.capacity_sectors);
    EXPECT_EQ(p->identity().serial, id.serial);
    EXPECT_EQ(p->identity().signature, id.signature);
    EXPECT_EQ(p->identity().pid, id.pid);
    // A new folder has to start in the factory state, so its units equal those derived from that
    // state directly.
    EXPECT_EQ(p->units(), derive_units(id, factory_state(id)));

    // These two models have a wpro.bin of their own, unlike the 4190 above, and both block sizes
    // come from the model's profile.
    for (Model m : {Model::Older, Model::M4190QT}) {
        DeviceDir d(tmp.path() / model_param_name(m));
        PersistentDevice::create(d, DeviceIdentity{m, kSectors, "X", Signature::Bar});
        EXPECT_EQ(fs::file_size(d.dir() / "wpro.bin"), profile_for(m).wpro_bytes);
        EXPECT_EQ(fs::file_size(d.dir() / "cid.bin"), profile_for(m).cid_bytes);
    }
}

// The inner scope destroys the first object, so what the second one reports has come from the
// folder. Sector 5 is written while the unit is still flat and lies outside the later security
// region, so read_flat finds it unchanged.
TEST_F(Persistent, StateSurvivesAReopen) {
    {
        const auto p = open();
        Bytes data = pattern(512, 3);
        ASSERT_TRUE(run(*p, rw10(0x2A, 5, 1), Direction::Out, data).good);
        configure_mode1(*p, "pw", 1024);
        ASSERT_TRUE(login(*p, "pw").good);
        ASSERT_TRUE(p->ram_state().security_open);
    }
    const auto p = open();
    ASSERT_EQ(p->units().size(), 1u);
    // The security region is the end of the flash: 65,536 - 1,024 = 64,512, then 1,024 sectors.
    EXPECT_EQ(p->units()[0].security, (Region{kSectors - 1024, 1024}));
    EXPECT_TRUE(p->ram_state().security_open) << "a second process sees the same running device";
    Bytes flat(512);
    ASSERT_TRUE(p->read_flat(5, flat));
    EXPECT_EQ(flat, pattern(512, 3));
    // Opening an object is not a power cycle. Only this call closes the security disk, and a newly
    // opened object has to see it closed.
    p->power_on();
    EXPECT_FALSE(open()->ram_state().security_open);
}

TEST_F(Persistent, AnotherProcessSharesTheDevice) {
    // Opened before the fork on purpose: this object already holds state and has to pick up what
    // the child changes later.
    const auto parent = open();
    configure_mode1(*parent, "pw", 2048);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors; otherwise its copy of tmp would
    // delete the folder the parent still uses. It reports by exit code alone: 1 for the login, 2
    // for the write, 3 for an exception. If login and write both fail, the code is 2.
    if (child == 0) {
        int code = 0;
        try {
            const auto p = open();
            Bytes data = pattern(512, 8);
            if (!login(*p, "pw").good) code = 1;
            if (!run(*p, rw10(0x2A, 0, 1), Direction::Out, data).good) code = 2;
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    EXPECT_TRUE(parent->ram_state().security_open);
    Bytes back(512);
    // Block 0 here is the first block of the security region, because the child's login switched
    // the view for the parent too.
    ASSERT_TRUE(run(*parent, rw10(0x28, 0, 1), Direction::In, back).good);
    EXPECT_EQ(back, pattern(512, 8)) << "the security view the child opened and wrote";
    const auto trace = parent->trace();
    // The trace ends with the child's login, the child's write and the parent's read, so the entry
    // before the last is the WRITE(10). Sequence numbers must keep rising across both processes.
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[trace.size() - 2].cdb[0], 0x2A);
    for (std::size_t i = 1; i < trace.size(); ++i) EXPECT_GT(trace[i].seq, trace[i - 1].seq);
}

TEST_F(Persistent, AChangeByOneObjectReachesTheOther) {
    const auto a = open();
    const auto b = open();
    // Makes b look at its units before the change, so the later checks show that it refreshes
    // state it had already used.
    EXPECT_TRUE(b->units()[0].flat);
    configure_mode1(*a, "pw", 4096);
    EXPECT_FALSE(b->units()[0].flat);
    EXPECT_EQ(b->nv_state().cid, a->nv_state().cid);
    ASSERT_TRUE(login(*b, "pw").good);
    EXPECT_TRUE(a->ram_state().security_open);
}

TEST_F(Persistent, BulkTransfersLeaveTheStateFilesAlone) {
    const auto p = open();
    DeviceDir d(dev);
    // The baseline is taken after open(), so that only the transfers below can move it.
    const std::uint64_t g = d.generation().read();
    const auto ram_time = fs::last_write_time(dev / "ram.json");
    Bytes big = pattern(65536, 1);
    ASSERT_TRUE(run(*p, rw10(0x2A, 0, 128), Direction::Out, big).good);
    ASSERT_TRUE(run(*p, rw10(0x28, 0, 128), Direction::In, big).good);
    EXPECT_EQ(d.generation().read(), g);
    EXPECT_EQ(fs::last_write_time(dev / "ram.json"), ram_time);
    // The counter-check: it shows that the generation does move on a state change, so the equality
    // above means something. No password is set on this device, and the login with "x" succeeds.
    ASSERT_TRUE(login(*p, "x").good);
    EXPECT_GT(d.generation().read(), g) << "a login changes the RAM state";
}

// A command that writes a block with what it holds already replaces its file no more (and
// so syncs none); a change does, even one back to what this object
// wrote before another object changed it.
TEST_F(Persistent, AnUnchangedBlockWrittenAgainReplacesNoFile) {
    const auto a = open();
    const auto b = open();
    DeviceDir d(dev);
    // Gives the inode number of cid.bin. Replacing the file by a new one changes it, while leaving
    // the file alone keeps it.
    const auto node = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((dev / "cid.bin").c_str(), &st), 0);
        return st.st_ino;
    };
    Bytes same = read_cid(*a);
    const auto before = node();
    ASSERT_TRUE(run(*a, cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, same).good);
    EXPECT_EQ(node(), before) << "the same CID again";
    const std::uint64_t g = d.generation().read();

    Bytes changed = read_cid(*a);
    changed[100] ^= 0x5A;
    ASSERT_TRUE(run(*b, cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, changed).good);
    EXPECT_NE(node(), before);
    EXPECT_GT(d.generation().read(), g);
    // The last block a itself wrote equals this one, but b has changed the file since. Comparing
    // with a's own last write would skip this one and leave b's bytes in place.
    Bytes original = same;
    ASSERT_TRUE(run(*a, cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, original).good);
    EXPECT_EQ(file_bytes(dev / "cid.bin"), same) << "the first object's write after the other's change reaches the file";
    EXPECT_EQ(open()->nv_state().cid, same);
}

TEST_F(Persistent, FaultsFailMatchingCommandsAsAsked) {
    struct Case {
        const char* name;
        Fault fault;
        std::vector<bool> fails;  // five READ(10)s in a row
    };
    // A fault lists the opcode, an optional sub-code, how many matching commands pass first and
    // how many then fail, where 0 means no end. With 2 and 2, reads 1 and 2 pass, 3 and 4 fail,
    // and 5 passes again.
    const Case cases[] = {
        {"once", {0x28, std::nullopt, 0, 1}, {true, false, false, false, false}},
        {"after two, twice", {0x28, std::nullopt, 2, 2}, {false, false, true, true, false}},
        {"always after one", {0x28, std::nullopt, 1, 0}, {false, true, true, true, true}},
        {"other sub-code", {0x28, std::uint8_t{0x01}, 0, 0}, {false, false, false, false, false}},
        {"other opcode", {0x2A, std::nullopt, 0, 0}, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const auto p = open();
        // All cases share one folder, and a fault that is not used up stays in it, so it would
        // leak into the next case.
        p->clear_faults();
        p->add_fault(c.fault);
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            Bytes buf(512);
            const Outcome o = run(*p, rw10(0x28, 0, 1), Direction::In, buf);
            EXPECT_EQ(!o.good, c.fails[i]) << c.name << " #" << i;
            if (c.fails[i]) {
                EXPECT_EQ(o.sense, sense::kHardwareError) << c.name;
                EXPECT_TRUE(p->trace().back().injected) << c.name;
            }
        }
        // A fault disappears once its count is spent. One without an end, or one that never
        // matches READ(10), has to remain listed.
        const bool exhausted = c.fault.count != 0 && c.fault.op == 0x28 && !c.fault.sub;
        EXPECT_EQ(p->faults().empty(), exhausted) << c.name;
    }
}

TEST_F(Persistent, AnInjectedFaultExecutesNothing) {
    const auto p = open();
    // The sub-code limits the fault to the CID write, so the read_cid on the next line still
    // succeeds and does not use it up.
    p->add_fault(Fault{0xF1, std::uint8_t{0x03}, 0, 1});
    Bytes cid = read_cid(*p);
    cid[200] ^= 0xFF;
    const NvState before = p->nv_state();
    EXPECT_FALSE(run(*p, cdb(0xF1, 0x03, {{11, 4}}), Direction::Out, cid).good);
    EXPECT_EQ(p->nv_state().cid, before.cid);
    Bytes data = pattern(512, 2);
    p->add_fault(Fault{0x2A, std::nullopt, 0, 1});
    EXPECT_FALSE(run(*p, rw10(0x2A, 0, 1), Direction::Out, data).good);
    Bytes flat(512);
    ASSERT_TRUE(p->read_flat(0, flat));
    // The flash of a new device reads as zeros, so any other byte would mean that the failed write
    // had reached it.
    EXPECT_EQ(flat, Bytes(512, 0));
    EXPECT_TRUE(open()->faults().empty());
}

TEST_F(Persistent, TraceRecordsCommandsAndNotes) {
    const auto p = open();
    p->clear_trace();
    Bytes inq(36), write = pattern(512, 1);
    // In order: timeout in seconds, buffered, transport name and host time in milliseconds, as
    // checked on t[0] below.
    const TransportInfo aspi{2, true, "aspi", 1500};
    const Cdb inquiry = cdb(0x12, 0, {{4, 36}});
    ASSERT_TRUE(run(*p, inquiry, Direction::In, inq, 0, aspi).good);
    ASSERT_TRUE(run(*p, rw10(0x2A, 0, 1), Direction::Out, write).good);
    EXPECT_TRUE(login(*p, "secret").good);
    Bytes bad(16);
    // A refused command is traced as well, with its sense, and takes a sequence number like the
    // others.
    EXPECT_FALSE(run(*p, cdb(0xF0, 0x05, {{11, 1}}), Direction::In, bad).good);
    p->note("unplug", 2000);

    const auto t = p->trace();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].cdb, Bytes(inquiry.begin(), inquiry.end()));
    EXPECT_EQ(t[0].via, "aspi");
    EXPECT_EQ(t[0].timeout_seconds, 2u);
    EXPECT_TRUE(t[0].buffered);
    EXPECT_EQ(t[0].host_time_ms, 1500u);
    EXPECT_EQ(t[0].direction, Direction::In);
    EXPECT_EQ(t[0].length, 36u);
    EXPECT_TRUE(t[1].data.empty()) << "WRITE(10) data is not kept";
    EXPECT_EQ(t[2].data.size(), 512u) << "vendor data-out is kept";
    EXPECT_EQ(t[2].data[1], 6) << "the length stays";
    EXPECT_EQ(std::string(t[2].data.begin() + 2, t[2].data.begin() + 8), "******") << "the password does not";
    EXPECT_FALSE(t[3].good);
    EXPECT_EQ(t[3].sense, sense::kInvalidFieldInCdb);
    EXPECT_EQ(t[4].note, "unplug");
    EXPECT_EQ(t[4].host_time_ms, 2000u);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i].seq, t[i - 1].seq + 1);
    p->clear_trace();
    EXPECT_TRUE(p->trace().empty());
}

TEST_F(Persistent, CorruptFilesAreNamedAndLeftAlone) {
    struct Case {
        const char* file;
        std::string content;
    };
    // Each case spoils one file: cut-off JSON, an unknown model, a negative capacity, a CID of the
    // wrong length, a wrong JSON type, a region one sector longer than the flash (65,537 against
    // 65,536), an empty unit list, a refused register key, and an opcode that does not fit in a
    // byte.
    const Case cases[] = {
        {"device.json", "{"},
        {"device.json", R"({"model":"4191","capacity_sectors":65536,"serial":"","signature":"WQX","vid":1,"pid":2})"},
        {"device.json", R"({"model":"4190","capacity_sectors":-1,"serial":"","signature":"WQX","vid":1,"pid":2})"},
        {"cid.bin", std::string(100, 'x')},
        {"ram.json", "[]"},
        {"ram.json",
         R"({"security_open":false,"units":[{"type":"disk","main":[0,65537],"read_only":false,"security_read_only":false,"flat":true}],"registers":{},"event_log":""})"},
        {"ram.json", R"({"security_open":false,"units":[],"registers":{},"event_log":""})"},
        {"ram.json",
         R"({"security_open":false,"units":[{"type":"disk","main":[0,1],"read_only":false,"security_read_only":false,"flat":true}],"registers":{"300":1},"event_log":""})"},
        {"faults.json", R"({"op":1})"},
        {"faults.json", R"([{"op":256,"after":0,"count":1}])"},
    };
    for (const Case& c : cases) {
        // A folder per case, so the damage of one case cannot cause the error expected of the
        // next.
        TempDir t;
        const fs::path d = t.path() / "dev";
        DeviceDir dir(d);
        PersistentDevice::create(dir, id);
        put_file(d / c.file, c.content);
        const Bytes before = file_bytes(d / c.file);
        try {
            PersistentDevice p{DeviceDir(d)};
            ADD_FAILURE() << c.file << " " << c.content << " was accepted";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.file().filename(), c.file) << e.what();
        }
        // Refusing a file must not repair or rewrite it.
        EXPECT_EQ(file_bytes(d / c.file), before) << c.file;
    }
}

TEST_F(Persistent, ReadFlatStaysInsideTheFlatSpace) {
    const auto p = open();
    Bytes one(512), two(1024);
    EXPECT_TRUE(p->read_flat(kSectors - 1, one));
    EXPECT_FALSE(p->read_flat(kSectors - 1, two));
    EXPECT_FALSE(p->read_flat(kSectors, one));
    // The largest offset plus one sector wraps to 0, so a bounds check that simply adds the two
    // would let this through.
    EXPECT_FALSE(p->read_flat(~std::uint64_t{0}, one));
}

// An entry with every field set: a failed, injected vendor command with data.
TraceEntry EveryField() {
    TraceEntry e;
    e.seq = 42;
    e.host_time_ms = 7;
    e.lun = 1;
    e.cdb = {0xF0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    e.direction = Direction::Out;
    e.length = 512;
    e.timeout_seconds = 300;
    e.buffered = true;
    e.via = "spt";
    e.flushed = true;
    e.good = false;
    e.sense = sense::kInvalidFieldInCdb;
    e.injected = true;
    e.data = {1, 2, 3};
    return e;
}

TEST(TraceEntryForm, RoundTripsThroughJsonAndText) {
    const TraceEntry e = EveryField();
    const TraceEntry back = TraceEntry::from_json(e.to_json());
    // Equal JSON cannot reveal a field that both conversions drop, hence the direct checks of
    // sense, data and flushed that follow.
    EXPECT_EQ(back.to_json(), e.to_json());
    EXPECT_EQ(back.sense, e.sense);
    EXPECT_EQ(back.data, e.data);
    EXPECT_TRUE(back.flushed);
    EXPECT_NE(e.to_text().find("check 05/24/00 (injected), flush"), std::string::npos) << e.to_text();

    TraceEntry note;
    note.note = "plug";
    EXPECT_EQ(TraceEntry::from_json(note.to_json()).note, "plug");
    // Missing keys fall back to the defaults: an empty object reads as a good entry without a
    // command.
    const TraceEntry empty = TraceEntry::from_json(nlohmann::json::object());
    EXPECT_TRUE(empty.good);
    EXPECT_TRUE(empty.cdb.empty());
}

// The trace line is written without building a document; it must read back exactly as
// the document would have been written.
TEST(TraceEntryForm, TheLineIsTheDocumentsOwnText) {
    TraceEntry full = EveryField();
    // The largest 64-bit value, which a signed or floating-point conversion would print
    // differently.
    full.seq = 18446744073709551615ull;
    full.host_time_ms = 123456789;
    full.data = {0x2A, 0x00, 0xFF};
    TraceEntry plain;
    plain.cdb = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    plain.direction = Direction::In;
    // A quote, a backslash and a control character each need escaping in JSON. The space after
    // \x01 ends the hex escape.
    plain.via = "a \"quoted\\ \x01 via";
    TraceEntry note;
    note.seq = 3;
    note.note = "lost 2 trace lines";
    // The longest a line gets for its strings: every character escaped, and long data.
    TraceEntry escaped = full;
    escaped.via = std::string(300, '\x1f');
    escaped.data.assign(4096, 0xAB);
    TraceEntry escaped_note = note;
    escaped_note.note = std::string(300, '"');
    for (const TraceEntry& e : {full, plain, note, TraceEntry{}, escaped, escaped_note})
        EXPECT_EQ(e.to_line(), e.to_json().dump());
    // One buffer for every line, long ones before short ones: each line is its own text,
    // with nothing left of the one before.
    std::string kept;
    for (const TraceEntry& e : {escaped, note, full, TraceEntry{}, escaped_note, plain})
        EXPECT_EQ(e.write_line(kept), e.to_json().dump());
}

}  // namespace
}  // namespace wqx::sim::testing
