#!/usr/bin/env python3
"""Runs the end-to-end cases in cases/*.json against the Linux build and the Windows build.

A case file holds one case, a list of them, or {"defaults": {...}, "cases": [...]} where the
defaults are merged into every case (objects key by key). A case:
  name     text shown in the report
  args     the words after the program name
  stdin    text fed to standard input (default: empty)
  env      variables set for the run (a null value removes the variable)
  files    {"relative/path": "content"} made in the case's own folder before the run; a
           content that is not a text is written as that JSON value (a path ending in "/" is
           a folder)
  builds   which builds run it: ["linux", "windows"] (default both); the sanitizer build
           (--sanitize) runs the cases of the Linux build
  snapshot / snapshotText
           the app's settings snapshot file, as a JSON value or as a text, made where the
           build's program looks for it: under APPDATA, which is {work}/appdata on Linux and
           the Wine user's own folder on Windows (Wine sets APPDATA itself); that folder is
           emptied before and after every case
  app      the stand-in app: {"scenario": {...}, "start": "cli" | "runner"}
           "cli" (the default): the program finds no pipe and starts the app itself through
           VELLAMORA_APP; "runner": the app is started before the program runs; with
           "relaunch": true a start of the app by the program then does nothing but record
           itself (see app_launches) and end. Without "app" no app is there at all (and
           VELLAMORA_APP names nothing).
  parallel N copies of the program run at once against the one app, each checked against
           expect's exit and outputs (not with mcp, signals or streams)
  signals  [{"afterMessage": "<type>", "count": N}] sends Ctrl+C (SIGINT) N times once the
           app has received a message of that type; {"whenBlockedWriting": true, "count": N}
           once the program sits in a write to standard output (Linux only)
  streams  Linux only: {"stdin": "closed" or a path to read, "stdout": "closed", "unread"
           (a pipe nobody reads until the program ends), "nonblocking" (a pipe whose write
           end is non-blocking, read slowly) or a path to write, "stderr": ...}
  mcp      a script for standard input instead of "stdin", run step by step:
           {"send": V} writes V as one compact JSON line; with "repeat": N it writes V N times,
           its id counting up from V's, and with "times": N N copies of it, the text "{n}" in
           the k-th standing for k; {"text": "..."} writes the text as is;
           {"hex": "7b 0a"} writes these bytes; {"waitApp": "<type>", "count": N} waits until
           the app has received N messages of that type (default 1); {"waitLines": N} waits
           until the program has written N lines; {"close": true} closes standard input (done
           after the last step anyway)
  limits   Linux only: {"nofile": N} lowers the program's limit of open descriptors to N
           (not on the sanitizer build, whose checks open descriptors of their own)
  user     runs the program as this user (Linux only, through setpriv; skipped unless the
           runner is root). The case's folder belongs to the runner with mode 0700, so that
           user cannot reach anything inside it.
  retryUnderWine  true (the default): a failure on the Windows build is run once more (and said
           so), since Wine under a heavy load now and then loses a connection to the stand-in app
           or a start of it; false: the case must pass at its first run
  expect   exit (number); stdout / stderr (exact text); stdout_file / stderr_file (a file
           under expected/); stdout_contains / stderr_contains (lists of texts);
           stdout_json (the standard output parsed as JSON must equal this);
           lines (each output line parsed as JSON must equal its entry, key order included; an
           object {"$tool": V, "isError": B} in a "result" stands for the tool result of V, the
           text "$any" for any one line, and an entry {"$repeat": N, "line": L} for N lines of
           L, "{n}" in the k-th standing for k and a number id counting up from L's);
           lines_in_any_order (true: the lines may come in any order);
           app_types (the "type" of every message the app received, in order);
           app_messages (the messages themselves, in order); app_connections (a count);
           app_started (whether the app was started at all); app_launches (how many times the
           program started the app, with "relaunch");
           app_requests (the messages other than "hello" and "log", in order; a text stands for
           any message of that type);
           app_logs (the [level, message] of each "log" message, in any order; Linux only: a
           log line that finds the Windows pipe busy is dropped, as it may be);
           ordered_keys (true: stdout_json, app_messages and app_requests must also hold their
           keys in the order given)

Every text in args, env, stdin, files, app and expect may hold {work}, the case's folder as
the program sees it (Z:\\... under Wine), {sep}, the path separator of the build, and
{repeat N c}, the character c N times (for long texts).
"""
import json
import os
import pwd
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

def blocked_writing(pid):
    """The program's main thread sits in a write to its standard output."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        return len(fields) > 1 and fields[0] == "1" and int(fields[1], 16) == 1
    except (OSError, ValueError):
        return False


def child_setup(closed, limits):
    """What runs in the child before the program: closing streams, lowering limits."""
    if not closed and not limits:
        return None

    def setup():
        for fd in closed:
            os.close(fd)
        if "nofile" in limits:
            resource.setrlimit(resource.RLIMIT_NOFILE, (limits["nofile"], limits["nofile"]))
    return setup


def stream_setup(streams):
    """Popen's stdin/stdout/stderr, the descriptors to close in the child and the read ends
    of the non-blocking pipes, by stream name."""
    opened = {"stdin": subprocess.PIPE, "stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
    closed = []
    read_ends = {}
    for name, fd in (("stdin", 0), ("stdout", 1), ("stderr", 2)):
        how = streams.get(name)
        if how is None or how == "unread":
            continue
        if how == "closed":
            closed.append(fd)
        elif how == "nonblocking" and name != "stdin":
            read_end, write_end = os.pipe()
            os.set_blocking(write_end, False)
            opened[name] = open(write_end, "wb")
            read_ends[name] = open(read_end, "rb")
        else:
            opened[name] = open(how, "rb" if name == "stdin" else "wb")
    return opened, closed, read_ends


def copies(value, n):
    """The value with "{n}" in its texts replaced by n."""
    return substitute(value, {"n": str(n)})


EXPECT_KEYS = {"exit", "stdout", "stderr", "stdout_file", "stderr_file", "stdout_contains", "stderr_contains",
               "stdout_json", "app_types", "app_messages", "app_connections", "app_started", "ordered_keys",
               "lines", "app_requests", "app_logs", "lines_in_any_order", "app_launches"}


class Skipped(Exception):
    """The case does not run on this build."""

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TIMEOUT = 120
WAIT_TIMEOUT = 30  # for one step of an MCP script


class WaitTimeout(Exception):
    """A step of an MCP script waited in vain."""


def merged(defaults, case, shallow=False):
    """The case over the file's defaults: objects merge key by key, anything else replaces.
    The answers under "requests" replace the default answer of their type whole."""
    if not isinstance(defaults, dict) or not isinstance(case, dict):
        return case
    out = dict(defaults)
    for key, value in case.items():
        if shallow or key not in defaults:
            out[key] = value
        else:
            out[key] = merged(defaults[key], value, shallow=(key == "requests"))
    return out


def load_cases(selected):
    cases = []
    for name in sorted(os.listdir(os.path.join(HERE, "cases"))):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(HERE, "cases", name), encoding="utf-8") as f:
            data = json.load(f)
        defaults = {}
        if isinstance(data, dict) and "cases" in data:
            defaults, data = data.get("defaults", {}), data["cases"]
        for case in data if isinstance(data, list) else [data]:
            case = merged(defaults, case)
            case.setdefault("file", name)
            if not selected or any(s in case["name"] for s in selected):
                cases.append(case)
    return cases


def is_posix(build):
    return build in ("linux", "sanitize")


def program(build):
    if is_posix(build):
        return [os.path.join(ROOT, "build", build, "vellamora")]
    return ["wine", os.path.join(ROOT, "build", "windows", "vellamora.exe")]


def fake_app(build):
    if is_posix(build):
        return os.path.join(ROOT, "build", build, "tests", "fake_app", "fake_app")
    return os.path.join(ROOT, "build", "windows", "tests", "fake_app", "fake_app.exe")


def snapshot_folder(build, workdir):
    """The app's folder under the APPDATA that the build's program sees, as a Unix path."""
    if is_posix(build):
        return os.path.join(workdir, "appdata", "com.vellamora.app")
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    user = pwd.getpwuid(os.getuid()).pw_name
    return os.path.join(prefix, "drive_c", "users", user, "AppData", "Roaming", "com.vellamora.app")


def as_user(name):
    """The words that run a program as the user `name`, or Skipped when the runner cannot."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        raise Skipped("switching to user %s needs root and setpriv" % name)
    try:
        entry = pwd.getpwnam(name)
    except KeyError:
        raise Skipped("there is no user %s" % name)
    return ["setpriv", "--reuid=%d" % entry.pw_uid, "--regid=%d" % entry.pw_gid, "--clear-groups"]


def host_path(build, path):
    """A Unix path as the build's program sees it."""
    if is_posix(build):
        return path
    return "Z:" + path.replace("/", "\\")


REPEAT = re.compile(r"\{repeat (\d+) (.)\}")


def substitute(value, names):
    if isinstance(value, str):
        for key, text in names.items():
            value = value.replace("{" + key + "}", text)
        return REPEAT.sub(lambda m: m.group(2) * int(m.group(1)), value)
    if isinstance(value, list):
        return [substitute(v, names) for v in value]
    if isinstance(value, dict):
        return {substitute(k, names): substitute(v, names) for k, v in value.items()}
    return value


def expected_text(expect, key):
    if key in expect:
        return expect[key]
    if key + "_file" in expect:
        with open(os.path.join(HERE, "expected", expect[key + "_file"]), encoding="utf-8", newline="") as f:
            return f.read()
    return None


def read_log(path):
    entries = []
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            if line:
                try:
                    entries.append(json.loads(line))
                except ValueError:
                    pass
    return entries


def release_hold(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def communicate_all(children, stdin):
    """Feeds and reads all the children at once: (exit code, stdout, stderr) of each, in order."""
    runs = [None] * len(children)
    timed_out = []

    def one(i):
        try:
            out, err = children[i].communicate(input=stdin, timeout=TIMEOUT)
            runs[i] = (children[i].returncode, out or b"", err or b"")
        except subprocess.TimeoutExpired:
            timed_out.append(i)

    threads = [threading.Thread(target=one, args=(i,), daemon=True) for i in range(len(children))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if timed_out:
        raise subprocess.TimeoutExpired(children[timed_out[0]].args, TIMEOUT)
    return runs


def wait_for_launches_gone(workdir, seconds=20):
    """Every start of the app by the program has ended, so each has recorded itself. Those
    starts are the stand-in apps with "--background" in the case's environment."""
    mark = os.path.basename(workdir).encode()
    deadline = time.time() + seconds
    while time.time() < deadline:
        alive = False
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read()
                if b"fake_app" not in cmdline or b"--background" not in cmdline:
                    continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    alive = alive or mark in f.read()
            except OSError:
                continue
        if not alive:
            return
        time.sleep(0.05)


def wait_for_app_exit(log_path, process, seconds=20):
    """The app leaves once it has been idle: only then is its log complete."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process is not None and process.poll() is not None:
            return True
        if any(e.get("event") == "exit" for e in read_log(log_path)):
            return True
        if process is None and not any(e.get("event") == "start" for e in read_log(log_path)):
            return True  # the app was never started
        time.sleep(0.05)
    if process is not None:
        process.kill()
    return False


def app_messages_of(log_path):
    return [e["message"] for e in read_log(log_path) if "message" in e]


def run_mcp_script(child, steps, log_path, build, slow=()):
    """Feeds the steps to standard input while a reader keeps what comes back; the streams
    named in `slow` are read a line at a time with a pause after each."""
    out, err = [], []
    lines_seen = [0]

    def keep(stream, into, count, slow):
        for chunk in iter(lambda: stream.readline(), b""):
            into.append(chunk)
            if count:
                lines_seen[0] += 1
            if slow:
                time.sleep(0.001)

    readers = [threading.Thread(target=keep, args=(child.stdout, out, True, "stdout" in slow), daemon=True),
               threading.Thread(target=keep, args=(child.stderr, err, False, "stderr" in slow), daemon=True)]
    for r in readers:
        r.start()

    def wait_until(done, what):
        deadline = time.time() + WAIT_TIMEOUT
        while not done():
            if time.time() > deadline:
                child.kill()
                raise WaitTimeout("waited %d s for %s" % (WAIT_TIMEOUT, what))
            if child.poll() is not None and not done():
                return
            time.sleep(0.01)

    def write(data):
        try:
            child.stdin.write(data)
            child.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def close_input():
        # Closing flushes what is buffered, which fails once the program has ended.
        try:
            child.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    for step in steps:
        if "send" in step and "times" in step:
            write("".join(json.dumps(copies(step["send"], n), separators=(",", ":"), ensure_ascii=False) + "\n"
                          for n in range(1, step["times"] + 1)).encode("utf-8"))
        elif "send" in step:
            message = step["send"]
            text = ""
            for i in range(step.get("repeat", 1)):
                text += json.dumps(dict(message, id=message["id"] + i) if i else message,
                                   separators=(",", ":"), ensure_ascii=False) + "\n"
            write(text.encode("utf-8"))
        elif "text" in step:
            write(step["text"].encode("utf-8"))
        elif "hex" in step:
            write(bytes.fromhex(step["hex"]))
        elif "waitApp" in step:
            wanted, count = step["waitApp"], step.get("count", 1)
            if wanted == "log" and not is_posix(build):
                continue  # log lines are best effort (see app_logs)
            wait_until(lambda: sum(1 for m in app_messages_of(log_path)
                                   if isinstance(m, dict) and m.get("type") == wanted) >= count,
                       "app message " + wanted)
        elif "waitLines" in step:
            wait_until(lambda: lines_seen[0] >= step["waitLines"], "%d lines" % step["waitLines"])
        elif step.get("close"):
            close_input()
    if not child.stdin.closed:
        close_input()
    child.wait(timeout=TIMEOUT)
    for r in readers:
        r.join(timeout=10)
    return b"".join(out), b"".join(err)


def expand_tool_results(value):
    """{"$tool": V, "isError": B} as the tool result the server makes of V."""
    if isinstance(value, list):
        return [expand_tool_results(v) for v in value]
    if not isinstance(value, dict):
        return value
    if "$tool" in value:
        tool = value["$tool"]
        result = {"content": [{"type": "text", "text": json.dumps(tool, indent=2, ensure_ascii=False)}]}
        if isinstance(tool, dict):
            result["structuredContent"] = tool
        result["isError"] = value.get("isError", False)
        return result
    return {k: expand_tool_results(v) for k, v in value.items()}


def repeated(expected):
    """The expected lines with each {"$repeat": N, "line": L} written out."""
    lines = []
    for entry in expected:
        if isinstance(entry, dict) and "$repeat" in entry:
            for k in range(entry["$repeat"]):
                line = copies(entry["line"], k + 1)
                if isinstance(line, dict) and isinstance(line.get("id"), int):
                    line = dict(line, id=line["id"] + k)
                lines.append(line)
        else:
            lines.append(entry)
    return lines


def check_lines(out, expected, any_order=False):
    got = []
    for text in out.split("\n")[:-1] if out.endswith("\n") else out.split("\n"):
        try:
            got.append(json.loads(text))
        except ValueError:
            got.append({"$notJson": text})
    expected = expand_tool_results(repeated(expected))
    # Compared as JSON text, so key order counts too; "$any" stands for any one line.
    got_text = [json.dumps(g, ensure_ascii=False) for g in got]
    want_text = [json.dumps(w, ensure_ascii=False) for w in expected]
    if any_order:
        got_text.sort()
        want_text.sort()
    if len(got_text) == len(want_text):
        want_text = [g if w == '"$any"' else w for g, w in zip(got_text, want_text)]
    if got_text == want_text:
        return []
    return ["output lines differ:\n--- got\n%s\n--- expected\n%s" % ("\n".join(got_text), "\n".join(want_text))]
def in_order(a, b):
    """Equal, objects holding their keys in the same order too, and 2 never equal to 2.0."""
    def pairs(value):
        if isinstance(value, dict):
            return [(k, pairs(v)) for k, v in value.items()]
        if isinstance(value, list):
            return [pairs(v) for v in value]
        if isinstance(value, float):
            return ("float", value)
        return value
    return pairs(a) == pairs(b)


def stand_in_apps_under_wine():
    """The stand-in apps still alive in this run's Wine prefix. Wine names the user after the
    session, so all Windows cases share one pipe name, and an app still leaving from an earlier
    case would answer this one."""
    prefix = ("WINEPREFIX=" + os.environ.get("WINEPREFIX", "")).encode()
    pids = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"fake_app.exe" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if prefix not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        pids.append(int(pid))
    return pids


def wait_for_wine_apps_gone(seconds=20):
    deadline = time.time() + seconds
    while stand_in_apps_under_wine() and time.time() < deadline:
        time.sleep(0.05)
    for pid in stand_in_apps_under_wine():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def run_case(case, build, workdir):
    if case.get("signals") and not is_posix(build):
        raise Skipped("Ctrl+C is sent to the Linux build only")
    if case.get("streams") and not is_posix(build):
        raise Skipped("closed and redirected standard streams are set up on the Linux build only")
    if case.get("limits") and build != "linux":
        raise Skipped("descriptor limits are lowered on the Linux build only: the sanitizers need descriptors too")
    if build == "windows":
        wait_for_wine_apps_gone()
    run_as = []
    if case.get("user") is not None:
        if not is_posix(build):
            raise Skipped("another user is tried on the Linux build only")
        run_as = as_user(case["user"])
    names = {"work": host_path(build, workdir), "sep": "/" if is_posix(build) else "\\"}
    case = substitute(case, names)
    for rel, content in case.get("files", {}).items():
        path = os.path.join(workdir, rel)
        if rel.endswith("/"):
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))

    snapshots = snapshot_folder(build, workdir)
    shutil.rmtree(snapshots, ignore_errors=True)
    if "snapshot" in case or "snapshotText" in case:
        os.makedirs(snapshots, exist_ok=True)
        text = case["snapshotText"] if "snapshotText" in case else json.dumps(case["snapshot"]) + "\n"
        with open(os.path.join(snapshots, "cli-settings.json"), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    env = dict(os.environ)
    if is_posix(build):
        env["APPDATA"] = os.path.dirname(snapshots)
    runtime = os.path.join(workdir, ".runtime")
    os.makedirs(runtime, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = runtime  # a pipe namespace of the case's own (Linux)
    # A pipe name of the case's own: on Windows pipe names are machine-wide, and a stand-in app
    # of an earlier case may still be on its way out.
    env["USERNAME"] = "e2e-" + os.path.basename(workdir).rsplit("-", 1)[-1]
    env["VELLAMORA_APP"] = host_path(build, os.path.join(workdir, "no-app-here.exe"))
    log_path = os.path.join(workdir, ".app.log")
    launches_path = os.path.join(workdir, ".launches.log")
    app = case.get("app")
    app_process = None
    if app is not None:
        scenario = dict(app.get("scenario", {}))
        scenario["log"] = host_path(build, log_path)
        scenario.setdefault("idleExitMs", 400)
        # The app leaves on idle only once the program has ended: under load (Wine above all)
        # the program may take longer than the idle time to start or to send its next request.
        hold_path = os.path.join(workdir, ".program-running")
        open(hold_path, "w").close()
        scenario["holdFile"] = host_path(build, hold_path)
        scenario_path = os.path.join(workdir, ".scenario.json")
        with open(scenario_path, "w", encoding="utf-8") as f:
            json.dump(scenario, f)
        env["VELLAMORA_FAKE_APP_SCENARIO"] = host_path(build, scenario_path)
        if app.get("start", "cli") == "cli":
            env["VELLAMORA_APP"] = host_path(build, fake_app(build))
        else:
            if app.get("relaunch"):
                # A start of the app while it runs does nothing, as with the real one, but is
                # recorded in a log of its own.
                idle_path = os.path.join(workdir, ".relaunch.json")
                with open(idle_path, "w", encoding="utf-8") as f:
                    json.dump({"pipe": False, "lifetimeMs": 0, "log": host_path(build, launches_path)}, f)
                env["VELLAMORA_FAKE_APP_SCENARIO"] = host_path(build, idle_path)
                env["VELLAMORA_APP"] = host_path(build, fake_app(build))
            command = [fake_app(build)] if is_posix(build) else ["wine", fake_app(build)]
            app_process = subprocess.Popen(command + ["--scenario=" + host_path(build, scenario_path)],
                                           env=env, cwd=workdir, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 20
            while time.time() < deadline and not any(e.get("event") == "listening" for e in read_log(log_path)):
                time.sleep(0.05)
    for key, value in case.get("env", {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value

    stdin = case.get("stdin")
    signals = case.get("signals", [])
    count = case.get("parallel", 1)
    if count > 1 and ("mcp" in case or signals or case.get("streams")):
        return ["parallel runs take no mcp script, signals or streams"]
    opened, closed, read_ends = stream_setup(case.get("streams", {}))
    command = run_as + program(build) + case.get("args", [])
    children = [subprocess.Popen(command, env=env, cwd=workdir,
                                 preexec_fn=child_setup(closed, case.get("limits", {})), **opened)
                for _ in range(count)]
    child = children[0]
    for stream in opened.values():
        if stream is not subprocess.PIPE:
            stream.close()
    for name, stream in read_ends.items():
        setattr(child, name, stream)
    if app is not None:
        # Released as soon as the program ends, not once its output is read: under Wine an app
        # the program started holds the program's output streams open until it leaves.
        threading.Thread(target=lambda: ([c.wait() for c in children], release_hold(hold_path)), daemon=True).start()
    runs = None
    try:
        if count > 1:
            runs = communicate_all(children, (stdin or "").encode("utf-8"))
        elif "mcp" in case:
            out, err = run_mcp_script(child, case["mcp"], log_path, build, slow=read_ends)
        elif signals:
            if child.stdin:
                child.stdin.write((stdin or "").encode("utf-8"))
                child.stdin.close()
                child.stdin = None
            for plan in signals:
                deadline = time.time() + 30
                wanted = plan.get("afterMessage")
                while time.time() < deadline and child.poll() is None:
                    if plan.get("whenBlockedWriting"):
                        if blocked_writing(child.pid):
                            break
                    else:
                        types = [e.get("message", {}).get("type") for e in read_log(log_path)
                                 if isinstance(e.get("message"), dict)]
                        if wanted in types:
                            break
                    time.sleep(0.02)
                for _ in range(plan.get("count", 1)):
                    if child.poll() is None:
                        child.send_signal(signal.SIGINT)
                        time.sleep(0.2)
            out, err = child.communicate(timeout=TIMEOUT)
        else:
            out, err = child.communicate(input=(stdin or "").encode("utf-8") if child.stdin else None,
                                         timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        for c in children:
            c.kill()
            c.communicate()
        return ["timed out after %d s" % TIMEOUT]
    except WaitTimeout as why:
        child.wait()
        return [str(why)]
    finally:
        if app is not None:
            release_hold(hold_path)
    if runs is None:
        runs = [(child.returncode, out or b"", err or b"")]
    if app is not None:
        wait_for_app_exit(log_path, app_process)
        if app.get("relaunch"):
            wait_for_launches_gone(workdir)

    expect = case.get("expect", {})
    problems = []
    unknown = sorted(set(expect) - EXPECT_KEYS)
    if unknown:
        problems.append("unknown expect keys: %s" % ", ".join(unknown))
    same = in_order if expect.get("ordered_keys") else (lambda a, b: a == b)
    for number, (returncode, out, err) in enumerate(runs, 1):
        found = check_run(expect, same, returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"))
        problems.extend(found if len(runs) == 1 else ["run %d: %s" % (number, p) for p in found])
    log = read_log(log_path)
    messages = [e["message"] for e in log if "message" in e]
    if "app_types" in expect:
        types = [m.get("type") if isinstance(m, dict) else None for m in messages]
        if types != expect["app_types"]:
            problems.append("the app received %s, expected %s" % (types, expect["app_types"]))
    if "app_messages" in expect and not same(messages, expect["app_messages"]):
        problems.append("the app received:\n%s\nexpected:\n%s"
                        % ("\n".join(json.dumps(m) for m in messages),
                           "\n".join(json.dumps(m) for m in expect["app_messages"])))
    if "app_requests" in expect:
        requests = [m for m in messages if not (isinstance(m, dict) and m.get("type") in ("hello", "log"))]
        # A text stands for any message of that type.
        requests = [m.get("type") if isinstance(w, str) and isinstance(m, dict) else m
                    for m, w in zip(requests, expect["app_requests"])] + requests[len(expect["app_requests"]):]
        if not same(requests, expect["app_requests"]):
            problems.append("the app was asked:\n%s\nexpected:\n%s"
                            % ("\n".join(json.dumps(m) for m in requests),
                               "\n".join(json.dumps(m) for m in expect["app_requests"])))
    if "app_logs" in expect and is_posix(build):
        logs = sorted([m.get("level"), m.get("message")] for m in messages
                      if isinstance(m, dict) and m.get("type") == "log")
        want = sorted(expect["app_logs"])
        if logs != want:
            problems.append("the app's log got %s, expected %s" % (json.dumps(logs), json.dumps(want)))
    if "app_connections" in expect:
        opened = len([e for e in log if e.get("event") == "open"])
        if opened != expect["app_connections"]:
            problems.append("the app saw %d connections, expected %d" % (opened, expect["app_connections"]))
    if "app_launches" in expect:
        launches = len([e for e in read_log(launches_path) if e.get("event") == "start"])
        if launches != expect["app_launches"]:
            problems.append("the program started the app %d times, expected %d" % (launches, expect["app_launches"]))
    if "app_started" in expect:
        started = any(e.get("event") == "start" for e in log)
        if started != expect["app_started"]:
            problems.append("the app was %sstarted" % ("" if started else "not "))
    return problems


def check_run(expect, same, returncode, out, err):
    """What one run of the program did differently from `expect`: exit code and outputs."""
    problems = []
    if "exit" in expect and returncode != expect["exit"]:
        problems.append("exit %d, expected %d" % (returncode, expect["exit"]))
    for stream, text in (("stdout", out), ("stderr", err)):
        want = expected_text(expect, stream)
        if want is not None and text != want:
            problems.append("%s differs:\n--- got\n%s\n--- expected\n%s" % (stream, text, want))
        for part in expect.get(stream + "_contains", []):
            if part not in text:
                problems.append("%s lacks %r; it was:\n%s" % (stream, part, text))
    if "stdout_json" in expect:
        try:
            got = json.loads(out)
            if not same(got, expect["stdout_json"]):
                problems.append("stdout JSON differs:\n--- got\n%s\n--- expected\n%s"
                                % (json.dumps(got, indent=1), json.dumps(expect["stdout_json"], indent=1)))
        except ValueError:
            problems.append("stdout is not JSON:\n%s" % out)
    if "lines" in expect:
        problems.extend(check_lines(out, expect["lines"], expect.get("lines_in_any_order", False)))
    return problems


def run_in_own_folder(case, build):
    workdir = tempfile.mkdtemp(prefix="vellamora-e2e-")
    try:
        return run_case(case, build, workdir)
    finally:
        shutil.rmtree(snapshot_folder(build, workdir), ignore_errors=True)
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    args = sys.argv[1:]
    builds = ["linux", "windows"]
    if args and args[0] in ("--linux", "--windows", "--sanitize"):
        builds = [args.pop(0)[2:]]
    cases = load_cases(args)
    passed = failed = skipped = 0
    second_try = 0  # of those passed
    for case in cases:
        for build in builds:
            if ("linux" if build == "sanitize" else build) not in case.get("builds", ["linux", "windows"]):
                continue
            label = "%s [%s] (%s)" % (case["name"], build, case["file"])
            tried_again = False
            try:
                problems = run_in_own_folder(case, build)
                if problems and build == "windows" and case.get("retryUnderWine", True):
                    # Said aloud, so a case that needs it often is seen.
                    print("again %s: under Wine it first failed: %s" % (label, problems[0].splitlines()[0]))
                    tried_again = True
                    problems = run_in_own_folder(case, build)
            except Skipped as why:
                skipped += 1
                print("skip %s: %s" % (label, why))
                continue
            if problems:
                failed += 1
                print("FAIL " + label)
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                passed += 1
                if tried_again:
                    second_try += 1
                print("ok   " + label)
            sys.stdout.flush()
    print("e2e: %d passed, %d failed, %d skipped, %d passed only on a second try"
          % (passed, failed, skipped, second_try))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
