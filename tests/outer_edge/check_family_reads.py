#!/usr/bin/env python3
"""The controller families are told apart in one place: the family table
(sdk/access/family_table.*). The rest of the library asks the table's row
(CurrentFamily()) and the record's generation (IsNewerRecord()); it never reads the
family code, the record's IsNewController or a range of family codes itself.

A few files may name them for what they are, each for the reason given in ALLOWED:
keeping the code, setting it where the model is found, filling the record, reporting
both to callers. A writer may only write: a read there is a fault all the same.

usage: check_family_reads.py REPOSITORY   (exit 1 and a list when something is wrong)
       check_family_reads.py --self-test"""
import re
import sys

import source_check

FAMILY = re.compile(r"\b(?:IsNewController|(?:Get|Set)?ControllerFamilyCode|IsFamily\w+|IsNewerFamily)\b"
                    r"|(?:\.|->)\s*FamilyCode\b")
# What a writer may do: set the thread's code, assign the record's flag.
WRITES = re.compile(r"\bSetControllerFamilyCode\s*\(|\bIsNewController\s*=(?!=)")

ANY, WRITER = "any", "writer"
ALLOWED = {
    "sdk/access/family_table.h": ANY,  # the table
    "sdk/access/family_table.cpp": ANY,
    "sdk/access/access_state.h": ANY,  # keeps the thread's code and its row
    "sdk/access/access_state.cpp": ANY,
    "sdk/access/access_api.cpp": ANY,  # GetControllerFamilyCode, the public call
    "sdk/access/sys_info.cpp": ANY,  # the identity reports the code and the flag
    "sdk/access/model_check.cpp": WRITER,  # the model check sets the code
    "sdk/access/inquiry.cpp": WRITER,  # a lower-case signature sets the code
    "sdk/access/volume_lock.cpp": WRITER,  # the lock clears the record's flag
    "sdk/access/pass_through_transport.cpp": WRITER,  # its lock fills the flag, its open clears it
    "sdk/access/aspi_transport.cpp": WRITER,  # the legacy open clears it
}


def blanked(text):
    """`text` with its comments and literals blanked, newlines kept for the line numbers."""
    return source_check.NOISE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def violations(repo):
    found = []
    sdk = repo / "sdk"
    for source in source_check.sources(sdk):
        name = source.relative_to(repo).as_posix()
        if name.startswith("sdk/include/") or ALLOWED.get(name) == ANY:
            continue
        text = blanked(source.read_text(errors="replace"))
        if ALLOWED.get(name) == WRITER:
            text = WRITES.sub(lambda m: " " * len(m.group(0)), text)
        for m in FAMILY.finditer(text):
            found.append(f"{name}:{text.count(chr(10), 0, m.start()) + 1}: {m.group(0)}")
    return found


SELF_TEST_FILES = {
    "sdk/include/wqx/types.h": "typedef struct { uint8_t IsNewController; } DiskInfo;\n",
    "sdk/access/family_table.cpp": "bool IsNewerRecord(const DiskInfo& d) { return d.IsNewController != 0; }\n",
    "sdk/access/sys_info.cpp": "id->FamilyCode = ControllerFamilyCode();\nid->IsNewController = d.IsNewController;\n",
    "sdk/access/volume_lock.cpp": "d.IsNewController = Check(d) != 0 ? 1 : 0;\nif (d.IsNewController == 1) f();\n",
    "sdk/access/model_check.cpp": "SetControllerFamilyCode(kFamily4187);\n",
    "sdk/access/inquiry.cpp": "constexpr int kLowerCaseFamilyCode = 3;\nif (ControllerFamilyCode() == 3) f();\n",
    "sdk/access/quiet.cpp": '// IsNewController\n/* ControllerFamilyCode() */\nconst char* s = "IsFamily9to15";\n',
    "sdk/identity/flag.cpp": "record->IsNewController = 1;\n",
    "sdk/partition/mode.cpp": "int a;\nif (access::ControllerFamilyCode() >= 16) f();\n",
    "sdk/partition/range.cpp": "const bool two = access::IsFamily16to18(code);\n",
    "sdk/security/login.cpp": "if (dinfo.IsNewController != 0) g();\nint c = id.FamilyCode;\n",
}
SELF_TEST_EXPECTED = [
    "sdk/access/inquiry.cpp:2: ControllerFamilyCode",
    "sdk/access/volume_lock.cpp:2: IsNewController",
    "sdk/identity/flag.cpp:1: IsNewController",
    "sdk/partition/mode.cpp:2: ControllerFamilyCode",
    "sdk/partition/range.cpp:1: IsFamily16to18",
    "sdk/security/login.cpp:1: IsNewController",
    "sdk/security/login.cpp:2: .FamilyCode",
]


if __name__ == "__main__":
    sys.exit(source_check.main(violations, SELF_TEST_FILES, SELF_TEST_EXPECTED,
                               " tells the controller families apart outside the family table"))
