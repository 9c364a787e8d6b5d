#!/usr/bin/env python3
"""Checks that the sources include only the folders below their own layer.

    tests/check-layers.py [SOURCE_DIR]

The add-in's folders form one stack, each folder taking from those below it; the hosts know the add-in only
through hostapi; platform/ takes nothing of ours. Prints every include that breaks this (and any folder of
sources the table does not place) and exits 1; exits 0 when there is none.
"""

import pathlib
import re
import sys

# The add-in's stack, lowest first: a folder may include itself and the folders before it.
STACK = ["platform", "hostapi", "common", "controls", "gateway", "store", "inbox", "dialogs", "send",
         "reports", "addin"]

# Folders beside the stack, with what they may include besides themselves.
BESIDE = {
    "mailhost/store": ["hostapi"],
    "mailhost": ["hostapi", "mailhost/store"],
    "tbhost": ["hostapi", "mailhost/store", "mailhost"],
    "smscenter": ["platform"],
    "cli": STACK[: STACK.index("reports") + 1] + ["mailhost/store"],
}

# Where the test programs and benchmarks live: they may include anything.
UNCHECKED = {"tests", "bench"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def allowed_for(folder):
    if folder in STACK:
        return set(STACK[: STACK.index(folder) + 1])
    if folder in BESIDE:
        return set(BESIDE[folder]) | {folder}
    return None


def folder_of(path):
    """The table's folder a repository path belongs to: mailhost/store before mailhost, platform/* as one."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) < 2:
        return None
    if parts[0] == "mailhost" and parts[1] == "store" and len(parts) > 2:
        return "mailhost/store"
    return parts[0]


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = []
    # Build folders and hidden ones are no sources.
    tops = [d for d in sorted(root.iterdir())
            if d.is_dir() and d.name not in UNCHECKED and not d.name.startswith(("build", "."))]
    for source in (s for top in tops for s in sorted(top.rglob("*"))):
        if source.suffix not in {".cpp", ".h"} or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        folder = folder_of(relative)
        allowed = allowed_for(folder)
        if allowed is None:
            problems.append(f"{relative}: the folder {folder}/ has no place in tests/check-layers.py")
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            target = folder_of(included)
            if target is None or not (root / included).exists():
                continue  # a header beside the source, or one of a library's own
            if target not in allowed:
                problems.append(f"{relative}: includes {included}, but {folder}/ may take only from "
                                f"{', '.join(sorted(allowed))}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
