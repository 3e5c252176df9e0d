#!/usr/bin/env python3
"""Runs the end-to-end cases in cases/*.json against the Linux build and the Windows build.

A case file holds one case or a list of them. A case:
  name     text shown in the report
  args     the words after the program name
  stdin    text fed to standard input (default: none, standard input is empty)
  env      variables set for the run (a null value removes the variable)
  builds   which builds run it: ["linux", "windows"] (default both)
  expect   exit (number), stdout / stderr (exact text), stdout_file / stderr_file (a file
           under expected/ holding the exact text), stdout_contains / stderr_contains (lists)
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TIMEOUT = 120


def load_cases(selected):
    cases = []
    for name in sorted(os.listdir(os.path.join(HERE, "cases"))):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(HERE, "cases", name), encoding="utf-8") as f:
            data = json.load(f)
        for case in data if isinstance(data, list) else [data]:
            case.setdefault("file", name)
            if not selected or any(s in case["name"] for s in selected):
                cases.append(case)
    return cases


def program(build):
    if build == "linux":
        return [os.path.join(ROOT, "build", "linux", "vellamora")]
    return ["wine", os.path.join(ROOT, "build", "windows", "vellamora.exe")]


def expected_text(expect, key):
    if key in expect:
        return expect[key]
    if key + "_file" in expect:
        with open(os.path.join(HERE, "expected", expect[key + "_file"]), encoding="utf-8", newline="") as f:
            return f.read()
    return None


def run_case(case, build, workdir):
    env = dict(os.environ)
    for key, value in case.get("env", {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    stdin = case.get("stdin")
    try:
        done = subprocess.run(
            program(build) + case.get("args", []),
            input=(stdin or "").encode("utf-8"),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=env,
            cwd=workdir,
            timeout=TIMEOUT,
        )
    except subprocess.TimeoutExpired:
        return ["timed out after %d s" % TIMEOUT]
    out = done.stdout.decode("utf-8", "replace")
    err = done.stderr.decode("utf-8", "replace")
    expect = case.get("expect", {})
    problems = []
    if "exit" in expect and done.returncode != expect["exit"]:
        problems.append("exit %d, expected %d" % (done.returncode, expect["exit"]))
    for stream, text in (("stdout", out), ("stderr", err)):
        want = expected_text(expect, stream)
        if want is not None and text != want:
            problems.append("%s differs:\n--- got\n%r\n--- expected\n%r" % (stream, text, want))
        for part in expect.get(stream + "_contains", []):
            if part not in text:
                problems.append("%s lacks %r; it was:\n%r" % (stream, part, text))
    return problems


def main():
    args = sys.argv[1:]
    builds = ["linux", "windows"]
    if args and args[0] in ("--linux", "--windows"):
        builds = [args.pop(0)[2:]]
    cases = load_cases(args)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="vellamora-e2e-") as workdir:
        for case in cases:
            for build in builds:
                if build not in case.get("builds", ["linux", "windows"]):
                    continue
                problems = run_case(case, build, workdir)
                label = "%s [%s] (%s)" % (case["name"], build, case["file"])
                if problems:
                    failed += 1
                    print("FAIL " + label)
                    for p in problems:
                        print("  " + p.replace("\n", "\n  "))
                else:
                    passed += 1
                    print("ok   " + label)
    print("e2e: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
