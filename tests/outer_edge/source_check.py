"""What the source-tree checks share: the self-test on a made-up tree and the command line.

A check is a function from a repository's root to the list of what is wrong in it."""
import pathlib
import re
import sys
import tempfile

# C and C++ comments, then string and character literals: what a check of code looks past.
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
CODE_SUFFIXES = (".cpp", ".h")


def sources(folder, suffixes=CODE_SUFFIXES):
    """The files under `folder` with one of `suffixes`, in a fixed order."""
    return sorted(p for p in folder.rglob("*") if p.suffix in suffixes)


def self_test(violations, files, expected):
    """Whether `violations` finds exactly `expected` in a tree of `files` (name: text)."""
    with tempfile.TemporaryDirectory() as tmp:
        repo = pathlib.Path(tmp)
        for name, text in files.items():
            (repo / name).parent.mkdir(parents=True, exist_ok=True)
            (repo / name).write_text(text)
        got = violations(repo)
    if got != expected:
        print("self-test: expected", expected, "got", got)
        return 1
    return 0


def main(violations, files, expected, complaint):
    """REPOSITORY: list what is wrong, each line followed by `complaint`; --self-test."""
    if sys.argv[1:] == ["--self-test"]:
        return self_test(violations, files, expected)
    found = violations(pathlib.Path(sys.argv[1]))
    for line in found:
        print(line + complaint)
    return 1 if found else 0
