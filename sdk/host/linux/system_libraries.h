// libudev, libblkid and libsystemd's D-Bus client, loaded the first time the native host
// asks for them: a program that never looks at this machine's devices (one on the bench,
// or one that prints its version) neither loads them nor pays for their relocation at
// start, and a machine without one of them still runs the tools.
//
// Without the library the first call of each table (udev_new, blkid_new_probe,
// sd_bus_open_system) fails, as it does when the library cannot create its context;
// every other entry is reached only through what that call made.
#pragma once

#include <blkid.h>
#include <libudev.h>
#include <systemd/sd-bus.h>

namespace wqx::host::linux_host {

#define WQX_UDEV_CALLS(X)                                                                                             \
    X(udev_new) X(udev_unref) X(udev_enumerate_new) X(udev_enumerate_unref) X(udev_enumerate_add_match_parent)        \
    X(udev_enumerate_add_match_subsystem) X(udev_enumerate_add_match_property) X(udev_enumerate_scan_devices)         \
    X(udev_enumerate_get_list_entry) X(udev_list_entry_get_next) X(udev_list_entry_get_name)                          \
    X(udev_device_new_from_syspath) X(udev_device_unref) X(udev_device_get_devnode) X(udev_device_get_devtype)        \
    X(udev_device_get_devnum) X(udev_device_get_syspath) X(udev_device_get_sysname) X(udev_device_get_sysattr_value)  \
    X(udev_device_get_parent_with_subsystem_devtype) X(udev_device_get_action) X(udev_monitor_new_from_netlink)       \
    X(udev_monitor_filter_add_match_subsystem_devtype) X(udev_monitor_enable_receiving) X(udev_monitor_get_fd)        \
    X(udev_monitor_receive_device) X(udev_monitor_unref)

#define WQX_BLKID_CALLS(X)                                                                                            \
    X(blkid_new_probe) X(blkid_free_probe) X(blkid_probe_set_device) X(blkid_probe_enable_superblocks)                \
    X(blkid_probe_set_superblocks_flags) X(blkid_probe_enable_partitions) X(blkid_do_safeprobe)                       \
    X(blkid_do_fullprobe) X(blkid_probe_lookup_value) X(blkid_probe_get_partitions) X(blkid_partlist_get_partition)   \
    X(blkid_probe_get_sectorsize) X(blkid_partition_get_start) X(blkid_partition_get_size)

#define WQX_SD_BUS_CALLS(X)                                                                                           \
    X(sd_bus_open_system) X(sd_bus_set_allow_interactive_authorization) X(sd_bus_set_method_call_timeout)             \
    X(sd_bus_flush_close_unref) X(sd_bus_call_method) X(sd_bus_get_property) X(sd_bus_get_property_trivial)           \
    X(sd_bus_message_read) X(sd_bus_message_read_strv) X(sd_bus_message_unref) X(sd_bus_error_free)

#define WQX_LIBRARY_ENTRY(name) decltype(&::name) name = nullptr;

struct UdevCalls {
    WQX_UDEV_CALLS(WQX_LIBRARY_ENTRY)
};

struct BlkidCalls {
    WQX_BLKID_CALLS(WQX_LIBRARY_ENTRY)
};

struct SdBusCalls {
    WQX_SD_BUS_CALLS(WQX_LIBRARY_ENTRY)
};

#undef WQX_LIBRARY_ENTRY

// Loaded on the first call, from any thread; the same table afterwards.
const UdevCalls& udev_calls();
const BlkidCalls& blkid_calls();
const SdBusCalls& sd_bus_calls();

}  // namespace wqx::host::linux_host
