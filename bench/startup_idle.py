#!/usr/bin/env python3
"""Start-up and idle-CPU harness for the desktop window, under Xvfb (1280x800).

For every run it starts, in interleaved order, a bare WebKit window on the same page bundle
(lh-bare-window, the floor), the same window on an empty page (bare-empty), the same window
answering the first screen's calls with the program's own answers on the data set (bare-data: the
data through the same transport with no back end, recorded once per store through browser mode's
back end, larkhaven-devserver) and each program under test on a generated data set, and reports:
  mapped_ms    time from start to the window being mapped
  settled_ms   time from start to the last change of the window's pixels before a still period
and for the programs, measured over --idle-seconds after start-up (--warmup seconds after the
screen settled):
  cpu_s_per_min  CPU seconds per minute used by the process tree (program + WebKit processes)
  rss_mb         resident set of the process tree (sum over the processes), at the end
  threads        threads of the process tree, at the end
Medians over the runs are printed per variant, with the system load seen during the runs.

  bench/startup_idle.py [--build build] [--store json|sqlite|both] [--reminders 2000]
                        [--pending 100] [--tasks N] [--projects 20] [--runs 3]
                        [--idle-seconds 35] [--program PATH ...] [--no-idle] [--no-bare-data]
                        [--json OUT]

--program may be given more than once (for example a baseline binary and the branch's); the
default is <build>/larkhaven. Programs and the bare window alternate within each run.
"""

import argparse
import ctypes
import json
import re
import os
import secrets
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def proc_stat(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            raw = f.read()
    except OSError:
        return None
    # The command name may hold spaces; fields after the closing parenthesis are fixed.
    rest = raw[raw.rindex(")") + 2:].split()
    return {
        "ppid": int(rest[1]),
        "cpu": (int(rest[11]) + int(rest[12])) / CLK_TCK,
        "threads": int(rest[17]),
        "rss": int(rest[21]) * PAGE,
    }


def tree(pid):
    """The process and all its descendants, with their stat fields."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = proc_stat(int(name))
            if s:
                stats[int(name)] = s
    out, todo = {}, [pid]
    while todo:
        p = todo.pop()
        if p in stats and p not in out:
            out[p] = stats[p]
            todo.extend(c for c, s in stats.items() if s["ppid"] == p)
    return out


def tree_totals(pid):
    t = tree(pid)
    return {
        "cpu": sum(s["cpu"] for s in t.values()),
        "threads": sum(s["threads"] for s in t.values()),
        "rss": sum(s["rss"] for s in t.values()),
        "processes": len(t),
    }


def loadavg():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def end_tree(pid):
    for p in sorted(tree(pid), reverse=True):
        try:
            os.kill(p, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.time() + 10
    while time.time() < deadline:
        # We are the subreaper: orphans of the program come to us and are reaped here.
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass
        if not tree(pid):
            return
        time.sleep(0.05)
    for p in tree(pid):
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def start_xvfb():
    for n in range(90, 140):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                return proc, f":{n}"
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
    sys.exit("startup_idle: cannot start Xvfb")


def current_data_version():
    """The program's data version (src/migration/version.h): generated data is written in today's
    format, so the measured start must not run the migrations and their pause."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "src", "migration", "version.h")) as f:
        match = re.search(r"kCurrentDataVersion\s*=\s*(\d+)", f.read())
    if not match:
        sys.exit("startup_idle: cannot read kCurrentDataVersion")
    return int(match.group(1))


def settings_for(store, data):
    version = current_data_version()
    if store == "sqlite":
        return {"storageType": "sqlite", "sqliteFile": data, "dataVersion": version}
    return {"storageType": "json", "jsonDataDir": data, "dataVersion": version}


def home_env(env_base, home, settings):
    """A fresh home for one start, with the settings file when given."""
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(home, "config", "larkhaven"))
    if settings is not None:
        with open(os.path.join(home, "config", "larkhaven", "settings.json"), "w") as f:
            json.dump(settings, f)
    return dict(env_base, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CACHE_HOME=os.path.join(home, "cache"))


def record_answers(args, probe, bare, devserver, settings, work, env_base, out_path):
    """The program's answers to the calls the page makes at start-up on this data set, as
    [request text, answer text] pairs in out_path. They come from browser mode's back end (the
    same call handling as the window) on the same data. The bare window runs with the answers
    known so far and lists the calls it had none for, until it asks nothing new: the per-project
    calls are only asked once the project list has been answered."""
    env = home_env(env_base, os.path.join(work, "record-home"), settings)
    token = secrets.token_hex(16)
    log_path = os.path.join(work, "devserver.log")
    with open(log_path, "w") as log:
        server = subprocess.Popen([devserver, "--port", "0", "--token", token], env=env,
                                  stdout=log, stderr=subprocess.STDOUT)
    try:
        base = None
        deadline = time.time() + 60
        while base is None and time.time() < deadline and server.poll() is None:
            with open(log_path) as f:
                match = re.search(r"serving at (https?://[^/\s]+)", f.read())
            if match:
                base = match.group(1)
            else:
                time.sleep(0.05)
        if base is None:
            sys.exit("startup_idle: the devserver did not start for recording answers")
        pairs, known = [], set()
        calls_path = os.path.join(work, "calls.txt")
        for _ in range(8):
            with open(out_path, "w") as f:
                json.dump(pairs, f)
            if os.path.exists(calls_path):
                os.remove(calls_path)
            out = subprocess.run([probe, "--settle-ms", str(args.settle_ms), "--", bare,
                                  "--answers", out_path, "--calls-out", calls_path],
                                 env=home_env(env_base, os.path.join(work, "home"), None),
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 timeout=120)
            try:
                end_tree(json.loads(out.stdout.strip().splitlines()[-1])["pid"])
            except (ValueError, IndexError, KeyError):
                sys.exit(f"startup_idle: the probe failed while recording: {out.stdout!r}")
            new = []
            if os.path.exists(calls_path):
                with open(calls_path) as f:
                    new = [line.rstrip("\n") for line in f if line.strip()]
            new = [r for r in new if r not in known]
            if not new:
                return len(pairs)
            for request in new:
                call = urllib.request.Request(base + "/api/call", data=request.encode(),
                                              headers={"Authorization": f"Bearer {token}",
                                                       "Content-Type": "application/json"})
                with urllib.request.urlopen(call, timeout=60) as answer:
                    pairs.append([request, answer.read().decode()])
                known.add(request)
        sys.exit("startup_idle: the page kept asking new calls while recording answers")
    finally:
        server.terminate()
        server.wait()


def run_once(args, probe, command, home, env_base, settings, idle):
    """One start of one variant in a fresh home; returns its figures."""
    env = home_env(env_base, home, settings)
    load_before = loadavg()
    argv = command if isinstance(command, list) else [command]
    out = subprocess.run([probe, "--settle-ms", str(args.settle_ms), "--", *argv], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=120)
    try:
        figures = json.loads(out.stdout.strip().splitlines()[-1])
    except (ValueError, IndexError):
        sys.exit(f"startup_idle: the probe failed for {command}: {out.stdout!r}")
    pid = figures["pid"]
    result = {"mapped_ms": figures["mapped_ms"], "settled_ms": figures["settled_ms"]}
    try:
        if idle:
            time.sleep(args.warmup)
            first = tree_totals(pid)
            peak_rss = first["rss"]
            peak_threads = first["threads"]
            t0 = time.monotonic()
            while time.monotonic() - t0 < args.idle_seconds:
                time.sleep(max(0.01, min(5, args.idle_seconds - (time.monotonic() - t0))))
                now = tree_totals(pid)
                peak_rss = max(peak_rss, now["rss"])
                peak_threads = max(peak_threads, now["threads"])
            elapsed = time.monotonic() - t0
            last = tree_totals(pid)
            result.update({
                "cpu_s_per_min": (last["cpu"] - first["cpu"]) / elapsed * 60,
                "rss_mb": last["rss"] / 2**20,
                "peak_rss_mb": peak_rss / 2**20,
                "threads": last["threads"],
                "peak_threads": peak_threads,
                "processes": last["processes"],
            })
    finally:
        end_tree(pid)
    result["load"] = (load_before + loadavg()) / 2
    return result


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--build", default=os.path.join(here, "..", "build"))
    p.add_argument("--store", choices=["json", "sqlite", "both"], default="json")
    p.add_argument("--reminders", type=int, default=2000)
    p.add_argument("--pending", type=int, default=100)
    p.add_argument("--tasks", type=int)
    p.add_argument("--projects", type=int, default=20)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--idle-seconds", type=float, default=35)
    p.add_argument("--warmup", type=float, default=3, help="seconds after settling before idle")
    p.add_argument("--settle-ms", type=float, default=1500)
    p.add_argument("--program", action="append")
    p.add_argument("--no-idle", action="store_true")
    p.add_argument("--no-bare-data", action="store_true", help="leave out the bare-data variant")
    p.add_argument("--json", help="also write every run's figures to this file")
    args = p.parse_args()
    build = os.path.abspath(args.build)
    programs = [os.path.abspath(x) for x in (args.program or [os.path.join(build, "larkhaven")])]
    bare = os.path.join(build, "bench", "lh-bare-window")
    probe = os.path.join(build, "bench", "lh-startprobe")
    datagen = os.path.join(build, "bench", "lh-datagen")
    devserver = os.path.join(build, "larkhaven-devserver")
    for tool in programs + [bare, probe, datagen] + ([] if args.no_bare_data else [devserver]):
        if not os.access(tool, os.X_OK):
            sys.exit(f"startup_idle: {tool} is missing (build it first)")

    # Orphaned WebKit processes come back to this process, so they count and get reaped.
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER

    work = tempfile.mkdtemp(prefix="lh-startup-")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, WEBKIT_DISABLE_COMPOSITING_MODE="1",
               LIBGL_ALWAYS_SOFTWARE="1", GSETTINGS_BACKEND="memory", GTK_USE_PORTAL="0", TZ="UTC")
    env.pop("WAYLAND_DISPLAY", None)
    stores = ["json", "sqlite"] if args.store == "both" else [args.store]
    tasks = args.tasks if args.tasks is not None else args.reminders
    all_runs = {}
    try:
        for store in stores:
            data = os.path.join(work, "data.db" if store == "sqlite" else "data-json")
            subprocess.run([datagen, "--store", store, "--out", data, "--projects",
                            str(args.projects), "--tasks", str(tasks), "--reminders",
                            str(args.reminders), "--pending", str(args.pending)], check=True)
            variants = [("bare", bare, None), ("bare-empty", [bare, "--empty"], None)]
            if not args.no_bare_data:
                answers = os.path.join(work, f"answers-{store}.json")
                count = record_answers(args, probe, bare, devserver, settings_for(store, data),
                                       work, env, answers)
                print(f"{store}: recorded the answers to {count} calls for bare-data", flush=True)
                variants.append(("bare-data", [bare, "--answers", answers], None))
            variants += [
                (f"{os.path.basename(os.path.dirname(x)) or x}/{os.path.basename(x)}", x,
                 settings_for(store, data)) for x in programs]
            runs = {name: [] for name, _, _ in variants}
            for r in range(args.runs):
                # Interleaved: the order rotates so no variant always follows the same one.
                order = variants[r % len(variants):] + variants[:r % len(variants)]
                for name, command, settings in order:
                    idle = settings is not None and not args.no_idle
                    res = run_once(args, probe, command, os.path.join(work, "home"), env, settings,
                                   idle)
                    runs[name].append(res)
                    print(f"[{store} run {r + 1}/{args.runs}] {name}: " +
                          ", ".join(f"{k}={v:.1f}" for k, v in res.items()), flush=True)
            all_runs[store] = runs
            print(f"\n== {store}: {args.reminders} reminders ({args.pending} pending), {tasks} "
                  f"tasks, {args.projects} projects; medians of {args.runs} interleaved runs")
            bare_med = {k: statistics.median(x[k] for x in runs["bare"])
                        for k in ("mapped_ms", "settled_ms")}
            keys = ["mapped_ms", "settled_ms", "cpu_s_per_min", "rss_mb", "peak_rss_mb", "threads",
                    "peak_threads", "load"]
            print(f"{'variant':<28}" + "".join(f"{k:>15}" for k in keys))
            for name, rs in runs.items():
                line = f"{name:<28}"
                for k in keys:
                    vals = [x[k] for x in rs if k in x]
                    line += f"{statistics.median(vals):>15.1f}" if vals else f"{'-':>15}"
                print(line)
                if name != "bare":
                    m = statistics.median(x["mapped_ms"] for x in rs)
                    s = statistics.median(x["settled_ms"] for x in rs)
                    floor = ""
                    if "bare-data" in runs and not name.startswith("bare"):
                        d = statistics.median(x["settled_ms"] for x in runs["bare-data"])
                        floor = f" ({s / d:.3f}x bare-data)"
                    print(f"{'':<28}mapped {m / bare_med['mapped_ms']:.3f}x bare, settled "
                          f"{s / bare_med['settled_ms']:.3f}x bare{floor}")
            print()
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(all_runs, f, indent=2)


if __name__ == "__main__":
    main()
