#!/usr/bin/env python3
"""The front ends (cli/, console/) include nothing of the library or the bench but the
public interface (sdk/include/wqx/*.h) and the bench's one front-end header
(sim/include/wqx/bench_frontend.h). Their own headers, the standard library's and other
packages' (Qt, CLI11, JSON) are theirs to include.

usage: check_front_end_includes.py REPOSITORY   (exit 1 and a list when something is wrong)
       check_front_end_includes.py --self-test"""
import re
import sys

import source_check

FRONT_ENDS = ("cli", "console")
FRONT_END_HEADER = "wqx/bench_frontend.h"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def public_headers(repo):
    names = {p.name for p in (repo / "sdk/include/wqx").glob("*.h")}
    names |= {p.name[: -len(".in")] for p in (repo / "sdk/include/wqx").glob("*.h.in")}
    return {"wqx/" + n for n in names}


def project_file(repo, name):
    """Whether the include names a file of the project outside the front ends."""
    roots = [repo, repo / "sdk", repo / "sim/include", repo / "sdk/include"]
    return any((root / name).is_file() for root in roots)


def violations(repo):
    allowed = public_headers(repo) | {FRONT_END_HEADER}
    found = []
    for front_end in FRONT_ENDS:
        base = repo / front_end
        for source in source_check.sources(base):
            for kind, name in INCLUDE.findall(source.read_text(errors="replace")):
                if name in allowed:
                    continue
                own = (source.parent / name).is_file() or (base / name).is_file()
                if own and kind == '"':
                    continue
                # A quoted include that is no file of the front end's, or a bracketed one
                # that names a file of the library or the bench.
                if kind == '"' or project_file(repo, name):
                    close = '"' if kind == '"' else ">"
                    found.append(f"{source.relative_to(repo)}: #include {kind}{name}{close}")
    return found


SELF_TEST_FILES = {
    "sdk/include/wqx/access.h": "",
    "sdk/include/wqx/version.h.in": "",
    "sdk/host/host.h": "",
    "sim/machine/bench.h": "",
    "sim/include/wqx/bench_frontend.h": "",
    "cli/commands/own.h": "",
    "cli/commands/run.cpp": '#include "commands/own.h"\n#include "own.h"\n#include "wqx/access.h"\n'
                            '#include "wqx/version.h"\n#include "wqx/bench_frontend.h"\n'
                            "#include <vector>\n#include <QWidget>\n"
                            '#include "host/host.h"\n#include <sim/machine/bench.h>\n',
    "console/page.h": '  #  include "sim/machine/bench.h"\n#include "missing.h"\n',
}
SELF_TEST_EXPECTED = [
    'cli/commands/run.cpp: #include "host/host.h"',
    "cli/commands/run.cpp: #include <sim/machine/bench.h>",
    'console/page.h: #include "sim/machine/bench.h"',
    'console/page.h: #include "missing.h"',
]


if __name__ == "__main__":
    sys.exit(source_check.main(violations, SELF_TEST_FILES, SELF_TEST_EXPECTED,
                               " is outside the public interface and " + FRONT_END_HEADER))
