#!/usr/bin/env python3
"""The library's internal code in sdk/<folder>/ lives in namespace wqx::<folder> or in a
namespace nested in it (wqx::reserved::zone, wqx::host::linux_host). A bare `namespace
wqx {` may only wrap folder namespaces; unnamed namespaces (file-local helpers of the
exported entry points) and `extern "C"` blocks may stand at the top. The public
interface (sdk/include/) is C and is not looked at.

usage: check_sdk_namespaces.py REPOSITORY   (exit 1 and a list when something is wrong)
       check_sdk_namespaces.py --self-test"""
import re
import sys

import source_check

# The tokens that open and close blocks; comments and literals are blanked first (source_check.NOISE),
# so that braces in them do not count.
TOKEN = re.compile(r'namespace\s+([A-Za-z_][\w:]*)\s*\{|namespace\s*\{|extern\s*""\s*\{|[{}]|[^\s{}]')


def blocks(text):
    """The named namespaces of `text` in order, each as [full name, what stands directly in it]."""
    found = []
    stack = []  # per open brace: the index in `found` of a named namespace, else None
    for m in TOKEN.finditer(source_check.NOISE.sub(lambda n: '""' if n.group(0).startswith('"') else " ", text)):
        token = m.group(0)
        inside = stack[-1] if stack else None
        if inside is not None and token != "}":
            found[inside][1].append("code" if m.group(1) is None else "")
        if m.group(1) is not None:
            outer = next((found[i][0] for i in reversed(stack) if i is not None), "")
            found.append([f"{outer}::{m.group(1)}" if outer else m.group(1), []])
            if inside is not None:
                found[inside][1][-1] = found[-1][0]
            stack.append(len(found) - 1)
        elif token == "}":
            if stack:
                stack.pop()
        elif token.endswith("{"):
            stack.append(None)  # an unnamed namespace, extern "C" or any other block
    return found


def violations(repo):
    found = []
    sdk = repo / "sdk"
    for source in source_check.sources(sdk):
        parts = source.relative_to(sdk).parts
        if len(parts) < 2 or parts[0] == "include":
            continue
        own = "wqx::" + parts[0]
        seen = set()
        for full, content in blocks(source.read_text(errors="replace")):
            if full == own or full.startswith(own + "::"):
                continue
            if full == "wqx" and content and all(c == own or c.startswith(own + "::") for c in content):
                continue
            what = "namespace " + full
            if what not in seen:
                seen.add(what)
                found.append(f"{source.relative_to(repo)}: {what}")
    return found


SELF_TEST_FILES = {
    "sdk/version.cpp": "namespace anything {}\n",
    "sdk/include/wqx/access.h": "namespace wqx {}\n",
    "sdk/access/good.h": "namespace wqx::access {\nnamespace detail {\nint x;\n}\nstruct S { int f() { return 1; } };\n}\n",
    "sdk/access/wrapped.cpp": 'namespace wqx {\nnamespace access {\nint x;\n}  // namespace access\n}\n'
                              'namespace {\nint y;\n}\nextern "C" {\nint f() { return 0; }\n}\n',
    "sdk/access/alias.cpp": "namespace wqx::access {\nnamespace sizes = partition::wpro_sizes;\n}\n",
    "sdk/access/quiet.cpp": '// namespace wqx {\n/* namespace other { */\nconst char* s = "namespace x {";\n'
                            "char c = '{';\nnamespace wqx::access {}\n",
    "sdk/access/plain.cpp": "namespace wqx {\nint x;\n}\n",
    "sdk/access/other.h": "namespace wqx::partition {\nint x;\n}\nnamespace wqxaccess {}\n",
    "sdk/access/mixed.cpp": "namespace wqx {\nnamespace access {}\nint z;\n}\n",
    "sdk/access/foreign.cpp": "namespace wqx {\nnamespace reserved::zone {}\n}\nnamespace helpers {}\n",
    "sdk/host/linux/native.cpp": "namespace wqx::host::linux_host {\nint n;\n}\n",
    "sdk/common/byte_order.h": "namespace wqx::common {}\n",
}
SELF_TEST_EXPECTED = [
    "sdk/access/foreign.cpp: namespace wqx",
    "sdk/access/foreign.cpp: namespace wqx::reserved::zone",
    "sdk/access/foreign.cpp: namespace helpers",
    "sdk/access/mixed.cpp: namespace wqx",
    "sdk/access/other.h: namespace wqx::partition",
    "sdk/access/other.h: namespace wqxaccess",
    "sdk/access/plain.cpp: namespace wqx",
]


if __name__ == "__main__":
    sys.exit(source_check.main(violations, SELF_TEST_FILES, SELF_TEST_EXPECTED, " opened outside the folder's namespace wqx::<folder>"))
