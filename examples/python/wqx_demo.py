#!/usr/bin/env python3
"""Drives the controller's library through ctypes: lists the drive letters, shows a
device's identity, sets and checks a password, repartitions it and reads the mode back.

    WQX_BENCH=DIR python3 wqx_demo.py [LIBRARY]

LIBRARY is the path of libwqx.so (default: the one the system's loader finds). With
WQX_BENCH set the library runs on that virtual bench; the demo changes the first
device's password and layout, so point it at a bench made for trying things.

It runs again on the device it left: the password it finds is its own
(WQX_DEMO_PASSWORD, default "demo-pass") or the one the mode change gave the security
disk (WQX_DEFAULT_PASSWORD, default "0000").
"""
import ctypes
import ctypes.util
import os
import sys

MODE_PUBLIC_SECURITY = 1
RESULT_SUCCESS = 1
NO_WINDOW = 0
LOGOUT = b"\xff" * 17      # a password that can never match closes the security disk


def load(path):
    lib = ctypes.CDLL(path or ctypes.util.find_library("wqx") or "libwqx.so")
    c_char, c_int, u32 = ctypes.c_char, ctypes.c_int, ctypes.c_uint32
    p32 = ctypes.POINTER(u32)
    signatures = {
        "WQXGetVersion": (ctypes.c_char_p, []),
        "WQXIsOnBench": (c_int, []),
        "EnumerateWQXDisks": (c_int, []),
        "GetSysInfo": (c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]),
        "GetSerialNumber": (c_int, [ctypes.c_char_p, c_char]),
        "GetVidPid": (c_int, [c_char, ctypes.POINTER(ctypes.c_uint16), ctypes.POINTER(ctypes.c_uint16)]),
        "ChangePassword": (c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, c_char]),
        "IsPasswordSet": (c_int, [c_char]),
        "LoginSecurityDisk": (c_int, [ctypes.c_char_p, c_char]),
        "GetLoginStatus": (c_int, [c_char]),
        "SetDiskCurrentMode": (ctypes.c_uint, [u32, u32, u32, u32, c_int, c_char, ctypes.c_size_t]),
        "GetDiskCurrentMode": (c_int, [p32, p32, p32, p32, p32, ctypes.POINTER(ctypes.c_uint8), c_char]),
        "GetPartitionModeText": (ctypes.c_char_p, [c_int]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype, fn.argtypes = restype, argtypes
    return lib


def check(what, ok):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        sys.exit(1)


def mode_of(lib, letter):
    sizes = [ctypes.c_uint32() for _ in range(5)]
    wp = ctypes.c_uint8()
    mode = lib.GetDiskCurrentMode(*[ctypes.byref(s) for s in sizes], ctypes.byref(wp), letter)
    return mode, [s.value for s in sizes]


def set_password(lib, letter, password):
    """The demo's password, whether the device has none, the demo's own from a run
    before, or the one its mode change left."""
    if not lib.IsPasswordSet(letter):
        return lib.ChangePassword(b"", password, b"the demo's", letter) != 0
    left = [password, os.environ.get("WQX_DEFAULT_PASSWORD", "0000").encode()]
    return any(lib.ChangePassword(old, password, b"the demo's", letter) != 0 for old in left)


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else None)
    print("library", lib.WQXGetVersion().decode(), "on a bench" if lib.WQXIsOnBench() else "on this machine")
    check("units enumerated", lib.EnumerateWQXDisks() > 0)

    letters = ctypes.create_string_buffer(21)
    count = lib.GetSysInfo(letters, None, None)
    check(f"drive letters {letters.raw[:count].decode()}", count > 0)
    letter = letters.raw[:1]

    serial = ctypes.create_string_buffer(32)
    vid, pid = ctypes.c_uint16(), ctypes.c_uint16()
    check(f"serial {serial.value.decode() if lib.GetSerialNumber(serial, letter) else '?'}", serial.value != b"")
    check(f"USB ids {vid.value:04X}:{pid.value:04X}" if lib.GetVidPid(letter, vid, pid) else "USB ids", vid.value != 0)

    password = os.environ.get("WQX_DEMO_PASSWORD", "demo-pass").encode()
    check("password set", set_password(lib, letter, password))
    check("password flag", lib.IsPasswordSet(letter) != 0)
    lib.LoginSecurityDisk(LOGOUT, letter)
    check("wrong password refused", lib.LoginSecurityDisk(b"not-it", letter) == 0)
    check("right password opens the security disk", lib.LoginSecurityDisk(password, letter) != 0)
    lib.LoginSecurityDisk(LOGOUT, letter)

    mode, (total, *_rest) = mode_of(lib, letter)
    public = total // 2
    result = lib.SetDiskCurrentMode(public, 0, 0, 0, MODE_PUBLIC_SECURITY, letter, NO_WINDOW)
    check(f"partition into mode {MODE_PUBLIC_SECURITY} (result {result})", result == RESULT_SUCCESS)
    mode, sizes = mode_of(lib, letter)
    text = lib.GetPartitionModeText(mode)
    check(f"mode {mode}: {text.decode() if text else '?'}; sizes {sizes}", mode == MODE_PUBLIC_SECURITY)


if __name__ == "__main__":
    main()
