#!/usr/bin/env python3
"""The shared library exports exactly the functions its public headers declare with
WQX_API: nothing missing, nothing more (no C++ internals, no template code).

usage: check_exports.py NM LIBRARY HEADER-DIR"""
import pathlib
import re
import subprocess
import sys

nm, library, header_dir = sys.argv[1:4]

declared = set()
for header in pathlib.Path(header_dir).glob("*.h"):
    text = re.sub(r"/\*.*?\*/", "", header.read_text(), flags=re.S)
    for declaration in re.findall(r"^WQX_API\s+[^;{]*?;", text, flags=re.M):
        declared.add(re.search(r"([A-Za-z_]\w*)\s*\(", declaration).group(1))

listing = subprocess.run([nm, "-D", "--defined-only", library], check=True, capture_output=True, text=True).stdout
exported = set()
for line in listing.splitlines():
    fields = line.split()
    if len(fields) == 3 and fields[1] in "TtWwDdBbRrVvi":
        name = fields[2].split("@")[0]
        if fields[1] != "A":
            exported.add(name)
exported -= {n for n in exported if re.fullmatch(r"WQX_\d+", n)}   # the version node

missing, extra = sorted(declared - exported), sorted(exported - declared)
for name in missing:
    print("declared but not exported:", name)
for name in extra:
    print("exported but not declared:", name)
print(f"{len(declared)} entry points declared, {len(exported)} exported")
sys.exit(1 if missing or extra or not declared else 0)
