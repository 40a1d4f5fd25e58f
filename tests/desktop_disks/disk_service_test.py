#!/usr/bin/env python3
"""The disk service client against a mock udisks2 on a private system bus.

Usage: disk_service_test.py PROBE, where PROBE is the built disk_service_probe.
"""
import subprocess
import sys
import unittest

import dbus
import dbusmock

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else None

SERVICE = "org.freedesktop.UDisks2"
ROOT = "/org/freedesktop/UDisks2"
MANAGER = ROOT + "/Manager"
DISK = ROOT + "/block_devices/sdb"
PARTITION = ROOT + "/block_devices/sdb1"
DRIVE = ROOT + "/drives/WQX_USB_FLASH_DISK_WQX000000001"
REFUSAL = "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"

# The service looks block devices up by their node; only sdb and sdb1 are known.
RESOLVE = (
    "nodes = {'/dev/sdb': '%s', '/dev/sdb1': '%s'}\n"
    "ret = [dbus.ObjectPath(nodes[args[0]['path']])] if args[0].get('path') in nodes else []"
    % (DISK, PARTITION)
)


def refusing():
    return "raise dbus.exceptions.DBusException('Not authorized to perform operation', name='%s')" % REFUSAL


class DiskServiceTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_system_bus()
        cls.bus = cls.get_dbus(system_bus=True)

    def start_service(self, can_power_off=True, refuse=False):
        self.server = self.spawn_server(SERVICE, MANAGER, SERVICE + ".Manager", system_bus=True,
                                        stdout=subprocess.DEVNULL)
        self.addCleanup(self.stop_service)
        manager = self.mock(MANAGER)
        manager.AddMethod(SERVICE + ".Manager", "ResolveDevice", "a{sv}a{sv}", "ao", RESOLVE)
        manager.AddObject(DISK, SERVICE + ".Block", {"Drive": dbus.ObjectPath(DRIVE)}, [])
        unmount = refusing() if refuse else ""
        manager.AddObject(PARTITION, SERVICE + ".Filesystem", {}, [("Unmount", "a{sv}", "", unmount)])
        stop = refusing() if refuse else ""
        manager.AddObject(DRIVE, SERVICE + ".Drive", {"CanPowerOff": dbus.Boolean(can_power_off)},
                          [("PowerOff", "a{sv}", "", stop), ("Eject", "a{sv}", "", stop)])

    def stop_service(self):
        self.server.terminate()
        self.server.wait()

    def mock(self, path):
        return dbus.Interface(self.bus.get_object(SERVICE, path), dbusmock.MOCK_IFACE)

    def calls(self, path):
        """The methods called on the object at `path` (property reads left out)."""
        return [(str(name), list(args)) for _, name, args in self.mock(path).GetCalls()
                if not str(name).startswith("org.freedesktop.DBus.")]

    def probe(self, *args):
        run = subprocess.run([PROBE, *args], capture_output=True, text=True, timeout=60)
        return run.returncode, run.stdout.strip()

    def test_unmount_goes_to_the_file_system_of_the_node(self):
        self.start_service()
        self.assertEqual(self.probe("unmount", "/dev/sdb1"), (0, "done"))
        self.assertEqual(self.calls(PARTITION), [("Unmount", [dbus.Dictionary({}, signature="sv")])])
        self.assertEqual([name for name, _ in self.calls(MANAGER)], ["ResolveDevice"])
        self.assertEqual(self.calls(MANAGER)[0][1][0], {"path": "/dev/sdb1"})

    def test_safe_removal_powers_the_drive_off_or_ejects_it(self):
        for can_power_off, method in ((True, "PowerOff"), (False, "Eject")):
            with self.subTest(can_power_off=can_power_off):
                self.start_service(can_power_off=can_power_off)
                self.assertEqual(self.probe("power-off", "/dev/sdb"), (0, "done"))
                self.assertEqual(self.calls(DRIVE), [(method, [dbus.Dictionary({}, signature="sv")])])
                self.stop_service()
                self.doCleanups()

    def test_a_refusal_of_the_policy_is_reported_with_its_reason(self):
        self.start_service(refuse=True)
        for action, node in (("unmount", "/dev/sdb1"), ("power-off", "/dev/sdb")):
            with self.subTest(action=action):
                status, text = self.probe(action, node)
                self.assertEqual(status, 1)
                self.assertIn("Not authorized to perform operation", text)
                self.assertIn(REFUSAL, text)

    def test_a_node_the_service_does_not_know_is_refused(self):
        self.start_service()
        status, text = self.probe("unmount", "/dev/sdq1")
        self.assertEqual(status, 1)
        self.assertIn("does not know /dev/sdq1", text)
        self.assertEqual(self.calls(PARTITION), [])

    def test_without_the_service_the_caller_goes_its_own_way(self):
        # The bus runs, nobody owns the service's name on it.
        self.assertEqual(self.probe("unmount", "/dev/sdb1"), (3, "no service"))


if __name__ == "__main__":
    if PROBE is None:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
