#!/usr/bin/env python3
"""Holds the modules of cli/src to one direction.

Each file belongs to the module of its first folder under cli/src (a module of one .h/.cc pair
sits there as that pair). A module may include only the modules listed for it below, each of
which comes earlier in the list, so no include can close a cycle. Beside that:
  - only platform/ names the operating system (_WIN32, windows.h) outside the unit tests;
  - the modules below the command layer never write to the console;
  - every quoted include names a file of cli/src (or a generated one).

Usage: check_layers.py [SOURCE_ROOT]   (default: cli/src of this checkout)
       check_layers.py --self-test     (a wrong-way include must fail, a right one pass)
Exits 1 and names each offending line when a rule is broken.
"""
import os
import re
import sys
import tempfile

# Lowest first: each module lists what it may include.
LAYERS = [
    ("base", []),
    ("platform", ["base"]),
    ("records", ["base"]),
    ("app", ["base", "platform", "records"]),
    ("client", ["base", "platform", "records", "app"]),
    ("output", ["base", "platform", "records"]),
    ("job", ["base", "platform", "records", "app", "client", "output"]),
    ("contract", ["base", "platform", "records", "app", "client", "output", "job"]),
    ("presets", ["base", "platform", "records", "app", "client", "output", "job", "contract"]),
    ("watched_folders", ["base", "platform", "records", "app", "client", "output", "job"]),
    ("system", ["base", "platform", "records", "app", "client", "output"]),
    ("args", ["base", "platform", "job", "presets", "contract", "watched_folders", "system"]),
    ("mcp", ["base", "platform", "records", "app", "client", "output", "job", "presets", "contract",
             "watched_folders", "system"]),
    ("main", ["base", "platform", "records", "app", "client", "output", "job", "presets", "contract",
              "watched_folders", "system", "args", "mcp"]),
    # Support code of the unit tests only.
    ("testing", ["base", "platform", "records"]),
]
ALLOWED = {name: set(deps) for name, deps in LAYERS}
# Modules whose code must not print: results travel up to the command layer.
SILENT = {"base", "records", "app", "client", "job"}
GENERATED = {"unicode_tables.inc"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PRINTING = re.compile(r'\b(write_stdout|write_stderr|printf|puts|std::cout|std::cerr)\b')
OS_NAMES = re.compile(r'\b_WIN32\b|<windows\.h>')


def module_of(relative):
    parts = relative.split("/")
    if len(parts) > 1:
        return parts[0]
    stem = os.path.splitext(parts[0])[0]
    return stem[:-5] if stem.endswith("_test") else stem


def check_order():
    """Every listed dependency comes earlier: the table itself has no cycle."""
    seen = set()
    problems = []
    for name, deps in LAYERS:
        for dep in deps:
            if dep not in seen:
                problems.append("the layer table lets %s depend on %s, which is not below it" % (name, dep))
        seen.add(name)
    return problems


def check_tree(root):
    problems = check_order()
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cc")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            module = module_of(relative)
            is_test = name.endswith("_test.cc") or module == "testing"
            if module not in ALLOWED:
                problems.append("%s: belongs to no known module (%s); add it to the layer table" % (relative, module))
                continue
            allowed = ALLOWED[module] | {module} | ({"testing"} if is_test else set())
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                where = "%s:%d" % (relative, number)
                match = INCLUDE.match(line)
                if match:
                    target = match.group(1)
                    if target in GENERATED:
                        continue
                    if not os.path.isfile(os.path.join(root, target)):
                        problems.append('%s: includes "%s", which is no file of %s (includes start at cli/src)'
                                        % (where, target, os.path.basename(root)))
                        continue
                    dep = module_of(target)
                    if dep not in allowed:
                        problems.append('%s: includes "%s": %s may not depend on %s' % (where, target, module, dep))
                code = line.split("//", 1)[0]
                if module != "platform" and not is_test and OS_NAMES.search(code):
                    problems.append("%s: names the operating system outside platform/: %s" % (where, line.strip()))
                if module in SILENT and not is_test and PRINTING.search(code):
                    problems.append("%s: %s prints, but only the command layer may: %s" % (where, module, line.strip()))
    return problems


def self_test():
    """A tree with a wrong-way include fails and names it; the same tree put right passes."""
    with tempfile.TemporaryDirectory() as root:
        def write(relative, text):
            path = os.path.join(root, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        write("base/json.h", "#pragma once\n")
        write("client/session.h", '#pragma once\n#include "base/json.h"\n')
        write("base/text.h", '#pragma once\n#include "client/session.h"\n')
        wrong = check_tree(root)
        expected = 'base/text.h:2: includes "client/session.h": base may not depend on client'
        if wrong != [expected]:
            print("self-test: a wrong-way include gave %r, expected %r" % (wrong, [expected]))
            return 1
        write("base/text.h", '#pragma once\n#include "base/json.h"\n')
        write("job/job.cc", '#include "client/session.h"\n#ifdef _WIN32\n#endif\n')
        os_name = check_tree(root)
        if len(os_name) != 1 or "names the operating system" not in os_name[0]:
            print("self-test: _WIN32 outside platform/ gave %r" % os_name)
            return 1
        write("job/job.cc", '#include "client/session.h"\n')
        right = check_tree(root)
        if right:
            print("self-test: a tree without faults gave %r" % right)
            return 1
    print("check_layers: self-test passed")
    return 0


def main():
    args = sys.argv[1:]
    if args == ["--self-test"]:
        return self_test()
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli", "src")
    problems = check_tree(os.path.normpath(root))
    for problem in problems:
        print(problem)
    if problems:
        print("check_layers: %d problem(s)" % len(problems))
        return 1
    print("check_layers: every include goes one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
