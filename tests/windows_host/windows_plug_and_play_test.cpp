// The plug-and-play facet on a fake configuration manager and SetupAPI: the tree as
// the host lists it, and eject, restart and rescan acting on the right node only.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "fake_win32.h"
#include "host/windows/windows_plug_and_play.h"

namespace wqx::host::windows_host {
namespace {

using testing::fake;

// The fake tree: DEVINST n has its instance id, hardware ids and children.
struct Node {
    const char* instance_id;
    // Each id ends with a zero and an empty string ends the list. The literals write the first
    // zero and their own terminator is the second; the root's "" is an empty list.
    const char* hardware_ids;  // a multi-string
    std::vector<DEVINST> children;
};
// At file scope because the fake entries are captureless lambdas, turned into plain function
// pointers. SetUp refills it, so no test sees another's tree.
std::map<DEVINST, Node> tree;
// Finds the parent by searching the child lists, so the tree stores each link once. The root is in
// no list and gives 0, which is no key of the tree: tree.at(0) would throw.
DEVINST parent_of(DEVINST n) {
    for (const auto& [id, node] : tree)
        for (DEVINST c : node.children)
            if (c == n) return id;
    return 0;
}

// An arbitrary value that is only compared, never dereferenced.
HDEVINFO const kSet = reinterpret_cast<HDEVINFO>(0x5E7);

class PlugAndPlayTest : public ::testing::Test {
protected:
    // Scripts just the calls that walk and describe the tree. The rest keep failing until a test
    // replaces them.
    void SetUp() override {
        tree = {
            {1, {"HTREE\\ROOT\\0", "", {2, 5}}},
            {2, {"USB\\ROOT_HUB\\1", "USB\\ROOT_HUB\0", {3}}},
            {3, {"USB\\VID_1E3D&PID_1000\\42", "USB\\VID_1E3D&PID_1000&REV_0100\0USB\\VID_1E3D&PID_1000\0", {4}}},
            {4, {"USBSTOR\\DISK&VEN_X\\42&0", "USBSTOR\\DiskX\0", {}}},
            {5, {"ACPI\\PNP0A03\\0", "ACPI\\PNP0A03\0", {}}},
        };
        // A null id means the root, node 1. The comma expression stores the node first and then
        // returns CR_SUCCESS. The comparison is case-sensitive, unlike the system's, so tests must
        // spell ids as the tree does.
        api.CM_Locate_DevNodeA = [](PDEVINST node, DEVINSTID_A id, ULONG) -> CONFIGRET {
            fake().calls.push_back(std::string("locate ") + (id ? id : "(root)"));
            for (const auto& [n, d] : tree)
                if (id ? std::strcmp(d.instance_id, id) == 0 : n == 1) return *node = n, CR_SUCCESS;
            return CR_NO_SUCH_DEVNODE;
        };
        api.CM_Get_Child = [](PDEVINST child, DEVINST n, ULONG) -> CONFIGRET {
            // Gives the first child only; the others are reached from it through CM_Get_Sibling.
            const auto& kids = tree.at(n).children;
            return kids.empty() ? CR_NO_SUCH_DEVNODE : (*child = kids.front(), CR_SUCCESS);
        };
        api.CM_Get_Sibling = [](PDEVINST next, DEVINST n, ULONG) -> CONFIGRET {
            const auto& kids = tree.at(parent_of(n)).children;
            // Stops one short of the end, as the last child has no sibling. Under node 1 with
            // children 2 and 5, asking for 2 gives 5, and asking for 5 falls through to
            // CR_NO_SUCH_DEVNODE.
            for (std::size_t i = 0; i + 1 < kids.size(); ++i)
                if (kids[i] == n) return *next = kids[i + 1], CR_SUCCESS;
            return CR_NO_SUCH_DEVNODE;
        };
        api.CM_Get_Device_IDA = [](DEVINST n, PSTR out, ULONG size, ULONG) -> CONFIGRET {
            std::snprintf(out, size, "%s", tree.at(n).instance_id);
            return CR_SUCCESS;
        };
        api.CM_Get_DevNode_Registry_PropertyA = [](DEVINST n, ULONG property, PULONG, PVOID out, PULONG size,
                                                   ULONG) -> CONFIGRET {
            if (property != CM_DRP_HARDWAREID) return CR_NO_SUCH_VALUE;
            const char* ids = tree.at(n).hardware_ids;
            // Counts the strings with their zeros but not the zero that ends the list, which the +
            // 1 below adds. "USBSTOR\DiskX" has 13 characters, so length is 14 and 15 bytes are
            // reported; the root's empty list is 1 byte.
            ULONG length = 0;
            while (ids[length] != '\0') length += static_cast<ULONG>(std::strlen(ids + length)) + 1;
            std::memcpy(out, ids, length + 1);
            *size = length + 1;
            return CR_SUCCESS;
        };
    }
    // Must stay declared before pnp, which is constructed from it. failing_api() also empties the
    // state behind fake(), so each test starts with no recorded calls.
    Win32Api api = testing::failing_api();
    // Built before SetUp and the tests fill in their entries, so the tests count on it looking at
    // this same table when it makes a call.
    WindowsPlugAndPlay pnp{api};
};

TEST_F(PlugAndPlayTest, ListsTheTreeDepthFirstWithParentsAndHardwareIds) {
    const auto nodes = pnp.devices(true);
    ASSERT_EQ(nodes.size(), 5u);
    const char* order[] = {"HTREE\\ROOT\\0", "USB\\ROOT_HUB\\1", "USB\\VID_1E3D&PID_1000\\42",
                           "USBSTOR\\DISK&VEN_X\\42&0", "ACPI\\PNP0A03\\0"};
    // Parents are positions in the returned list, not DEVINSTs: the disk at 3 hangs under the
    // device at 2. The root names itself, 0, and the ACPI node returns to 0 once the USB branch is
    // done.
    const std::uint32_t parents[] = {0, 0, 1, 2, 0};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].id, i);
        EXPECT_EQ(nodes[i].instance_id, order[i]);
        EXPECT_EQ(nodes[i].parent, parents[i]) << order[i];
        EXPECT_TRUE(nodes[i].present);
    }
    // One multi-string comes back as two strings, in the order the device gave them.
    EXPECT_EQ(nodes[2].hardware_ids,
              (std::vector<std::string>{"USB\\VID_1E3D&PID_1000&REV_0100", "USB\\VID_1E3D&PID_1000"}));
    EXPECT_TRUE(nodes[0].hardware_ids.empty());
}

TEST_F(PlugAndPlayTest, SafeRemovalEjectsTheNodeOfTheInstanceOnly) {
    // Static so that the captureless lambda can reach it. It outlives the test body, hence the
    // reset by hand.
    static DEVINST ejected;
    ejected = 0;
    api.CM_Request_Device_EjectA = [](DEVINST n, PPNP_VETO_TYPE, LPSTR, ULONG, ULONG) -> CONFIGRET {
        ejected = n;
        return CR_SUCCESS;
    };
    EXPECT_TRUE(pnp.request_eject("USB\\VID_1E3D&PID_1000\\42"));
    EXPECT_EQ(ejected, 3u);
    // Cleared again so that an eject of any node for the unknown instance would show.
    ejected = 0;
    EXPECT_FALSE(pnp.request_eject("USB\\VID_1E3D&PID_1000\\43"));
    EXPECT_EQ(ejected, 0u);

    // The call itself returns CR_SUCCESS here; only the veto type tells that the removal did not
    // happen. A check of the return code alone would report success.
    api.CM_Request_Device_EjectA = [](DEVINST, PPNP_VETO_TYPE veto, LPSTR name, ULONG size, ULONG) -> CONFIGRET {
        *veto = PNP_VetoOutstandingOpen;
        std::snprintf(name, size, "%s", "STORAGE\\Volume\\1");
        return CR_SUCCESS;
    };
    EXPECT_FALSE(pnp.request_eject("USB\\VID_1E3D&PID_1000\\42")) << "a vetoed removal";
}

// The class installer of the fake SetupAPI: which device, which state changes.
struct Installer {
    std::string opened;
    // In the order requested, one entry for each SetupDiSetClassInstallParamsA call.
    std::vector<DWORD> states;
    bool refuse_disable = false;
} installer;

TEST_F(PlugAndPlayTest, RestartDisablesThenEnablesTheOpenedDevice) {
    api.SetupDiCreateDeviceInfoList = [](const GUID*, HWND) { return kSet; };
    api.SetupDiDestroyDeviceInfoList = [](HDEVINFO set) -> BOOL {
        EXPECT_EQ(set, kSet);
        fake().calls.push_back("destroy");
        return TRUE;
    };
    api.SetupDiOpenDeviceInfoA = [](HDEVINFO, PCSTR id, HWND, DWORD, PSP_DEVINFO_DATA data) -> BOOL {
        installer.opened = id;
        // The later entries check for this number, which shows that the opened device's data is
        // handed on to them.
        data->DevInst = 3;
        return TRUE;
    };
    api.SetupDiSetClassInstallParamsA = [](HDEVINFO, PSP_DEVINFO_DATA data, PSP_CLASSINSTALL_HEADER header,
                                           DWORD size) -> BOOL {
        EXPECT_EQ(data->DevInst, 3u);
        EXPECT_EQ(header->InstallFunction, static_cast<DI_FUNCTION>(DIF_PROPERTYCHANGE));
        EXPECT_EQ(size, sizeof(SP_PROPCHANGE_PARAMS));
        // The header is the first member of SP_PROPCHANGE_PARAMS, so its address is also that of
        // the whole structure. The size check above confirms that the whole was passed.
        const auto* params = reinterpret_cast<SP_PROPCHANGE_PARAMS*>(header);
        installer.states.push_back(params->StateChange);
        return TRUE;
    };
    api.SetupDiCallClassInstaller = [](DI_FUNCTION f, HDEVINFO, PSP_DEVINFO_DATA data) -> BOOL {
        EXPECT_EQ(f, static_cast<DI_FUNCTION>(DIF_PROPERTYCHANGE));
        EXPECT_EQ(data->DevInst, 3u);
        // Judges by the last recorded state, so the parameters must be set before the installer is
        // called. With refuse_disable set, a disable fails and an enable would still succeed.
        return !(installer.refuse_disable && installer.states.back() == DICS_DISABLE);
    };

    installer = Installer{};
    EXPECT_TRUE(pnp.property_change("USB\\VID_1E3D&PID_1000\\42"));
    EXPECT_EQ(installer.opened, "USB\\VID_1E3D&PID_1000\\42");
    EXPECT_EQ(installer.states, (std::vector<DWORD>{DICS_DISABLE, DICS_ENABLE}));

    // Resets the recorded states but not fake().calls, so the count at the end covers both
    // property changes.
    installer = Installer{};
    installer.refuse_disable = true;
    EXPECT_FALSE(pnp.property_change("USB\\VID_1E3D&PID_1000\\42"));
    EXPECT_EQ(installer.states, (std::vector<DWORD>{DICS_DISABLE})) << "not enabled again when the disable failed";
    // Two sets for the successful disable and enable, plus one for the refused disable, make 3. A
    // set leaked on the failure path would leave 2.
    EXPECT_EQ(std::count(fake().calls.begin(), fake().calls.end(), "destroy"), 3) << "every set released";
}

TEST_F(PlugAndPlayTest, RescanReenumeratesFromTheRoot) {
    static DEVINST reenumerated;
    // Zero is no node of the tree, so the 1 expected below can only come from the call.
    reenumerated = 0;
    api.CM_Reenumerate_DevNode = [](DEVINST n, ULONG) -> CONFIGRET {
        reenumerated = n;
        return CR_SUCCESS;
    };
    EXPECT_TRUE(pnp.rescan());
    EXPECT_EQ(reenumerated, 1u);
}

TEST_F(PlugAndPlayTest, RegistersForTheInterfaceClassOfTheGuid) {
    // Holds a copy of the filter, since the pointer given to the entry need not stay valid after
    // the call.
    static DEV_BROADCAST_DEVICEINTERFACE_A filter;
    api.RegisterDeviceNotificationA = [](HANDLE window, LPVOID f, DWORD flags) -> HDEVNOTIFY {
        EXPECT_EQ(window, reinterpret_cast<HANDLE>(0x77));
        EXPECT_EQ(flags, static_cast<DWORD>(DEVICE_NOTIFY_WINDOW_HANDLE));
        std::memcpy(&filter, f, sizeof filter);
        return reinterpret_cast<HDEVNOTIFY>(0x99);
    };
    EXPECT_EQ(pnp.register_notification(0x77, "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"), 0x99u);
    // Three DWORDs, a 16-byte GUID and a one-character name make 29 bytes, padded to 32 for
    // alignment.
    EXPECT_EQ(filter.dbcc_size, 32u);
    EXPECT_EQ(filter.dbcc_devicetype, 5u);
    // The first three groups of the text are numbers, while the last two are bytes in written
    // order. The byte comparison would catch a parser that mixed up the two forms.
    const GUID volume = {0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
    EXPECT_EQ(std::memcmp(&filter.dbcc_classguid, &volume, sizeof volume), 0);

    // An empty text, one with a digit missing, and one of the right length whose closing brace is
    // an X. The fake entry would answer 0x99, so a zero shows that the text was rejected.
    for (const char* bad : {"", "{53f5630d-b6bf-11d0-94f2-00a0c91efb8}", "{53f5630d-b6bf-11d0-94f2-00a0c91efb8bX"})
        EXPECT_EQ(pnp.register_notification(0x77, bad), 0u) << bad;
    EXPECT_EQ(pnp.register_notification(0, "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"), 0u) << "no window";
}

}  // namespace
}  // namespace wqx::host::windows_host
