#!/usr/bin/env python3
"""The shared library exports exactly the functions its public headers declare with
WQX_API: nothing missing, nothing more (no C++ internals, no template code).

usage: check_exports.py NM LIBRARY HEADER-DIR
       check_exports.py --pe OBJDUMP DLL HEADER-DIR   (a Windows DLL's export table)"""
import pathlib
import re
import subprocess
import sys

pe = sys.argv[1] == "--pe"
tool, library, header_dir = sys.argv[2:5] if pe else sys.argv[1:4]

declared = set()
for header in pathlib.Path(header_dir).glob("*.h"):
    text = re.sub(r"/\*.*?\*/", "", header.read_text(), flags=re.S)
    for declaration in re.findall(r"^WQX_API\s+[^;{]*?;", text, flags=re.M):
        declared.add(re.search(r"([A-Za-z_]\w*)\s*\(", declaration).group(1))


def elf_exports():
    listing = subprocess.run([tool, "-D", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "TtWwDdBbRrVvi":
            names.add(fields[2].split("@")[0])
    return names - {n for n in names if re.fullmatch(r"WQX_\d+", n)}   # the version node


def pe_exports():
    # The "[Ordinal/Name Pointer] Table" of objdump -p: one "[ n] Name" line per export.
    listing = subprocess.run([tool, "-p", library], check=True, capture_output=True, text=True).stdout
    table = listing.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return set()
    names = set()
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not match:
            break
        names.add(match.group(1))
    return names


exported = pe_exports() if pe else elf_exports()

missing, extra = sorted(declared - exported), sorted(exported - declared)
for name in missing:
    print("declared but not exported:", name)
for name in extra:
    print("exported but not declared:", name)
print(f"{len(declared)} entry points declared, {len(exported)} exported")
sys.exit(1 if missing or extra or not declared else 0)
