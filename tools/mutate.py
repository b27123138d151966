#!/usr/bin/env python3
"""One-line mutants of src/, each rebuilt and run against the whole test suite.

A mutant changes one operator or constant on one line: a comparison flipped or widened
(< to <= or >=, == to !=), && and || swapped, an integer constant moved by one. Each worker
owns a copy of the tracked files with a build folder of its own, so the mutants never touch
the tree they come from; a mutant that does not build is left out of the score, and one whose
suite fails or runs out of time is caught. The survivors are listed with file, line and change.

  tools/mutate.py --seed 7 --count 80 -j 4
  tools/mutate.py --seed 3 --count 20 src/cli/usage_text.cpp src/console/*.cpp

Not part of CI: a run of 80 mutants takes some twenty minutes on four cores.
"""

import argparse
import concurrent.futures
import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

OTHER_PLATFORMS = ["windows", "web"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each comparison becomes the one that also takes equality (or leaves it out), and its
# opposite; equality and inequality swap.
COMPARISONS = {
    "<": ["<=", ">="],
    "<=": ["<", ">"],
    ">": [">=", "<="],
    ">=": [">", "<"],
    "==": ["!="],
    "!=": ["=="],
}
LOGIC = {"&&": ["||"], "||": ["&&"]}
# A binary operator as the formatter writes it: a blank on each side.
OPERATOR = re.compile(r"(?<= )(<=|>=|==|!=|&&|\|\||<|>)(?= )")
# An integer literal that is not part of a name, a floating-point number or a longer literal.
INTEGER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F]+|\d+)([uUlLzZ]*)(?![\w.'])")
# Sizes that cannot change what the program does when moved by one: a reserve, and the length
# of an array declared on the line (a buffer a byte larger or smaller than it needs to be is
# seen only by a sanitizer, which the suite is not built with here).
SIZE_ONLY = re.compile(r"reserve\(\s*$|^\s*(?:static\s+)?(?:constexpr\s+)?(?:const\s+)?"
                       r"[\w:<>]+\s+\w+\[\s*$")


def code_only(line):
    """The line with string and character literals and any comment blanked out."""
    out = []
    i = 0
    while i < len(line):
        c = line[i]
        if line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        if c in "\"'":
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            j = min(j + 1, len(line))
            out.append(c + " " * (j - i - 2) + (c if j - i >= 2 else ""))
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)[: len(line)]


def reserve_arguments(code):
    """The spans of the line within the parentheses of a reserve call: a capacity asked for ahead
    changes nothing a program does, whatever expression gives it."""
    spans = []
    for m in re.finditer(r"\breserve\(", code):
        depth = 1
        for end in range(m.end(), len(code)):
            depth += {"(": 1, ")": -1}.get(code[end], 0)
            if depth == 0:
                spans.append((m.end(), end))
                break
        else:
            spans.append((m.end(), len(code)))  # goes on to the next line
    return spans


def mutants_of(path):
    """Every one-line mutant of a source file: (file, line number, column, old, new)."""
    rel = os.path.relpath(path, ROOT)
    found = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_block_comment = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if in_block_comment:
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith("#") or stripped.startswith("//") or not stripped:
            continue
        code = code_only(line)
        if "template" in code or "static_assert" in code:
            continue
        for m in OPERATOR.finditer(code):
            for new in COMPARISONS.get(m.group(1), []) + LOGIC.get(m.group(1), []):
                found.append((rel, number, m.start(), m.group(1), new))
        reserved = reserve_arguments(code)
        for m in INTEGER.finditer(code):
            if SIZE_ONLY.search(code[:m.start()]) or any(a < m.start() < b for a, b in reserved):
                continue
            text, suffix = m.group(1), m.group(2)
            value = int(text, 16) if text[:2].lower() == "0x" else int(text)
            if text.startswith("0") and len(text) > 1 and text[:2].lower() != "0x":
                continue  # an octal literal: rare, and left alone
            for moved in (value + 1, value - 1):
                if moved < 0:
                    continue
                if text[:2].lower() == "0x":
                    digits = f"{moved:0{len(text) - 2}x}"
                    new = text[:2] + (digits.upper() if text[2:].isupper() else digits) + suffix
                else:
                    new = str(moved) + suffix
                found.append((rel, number, m.start(), text + suffix, new))
    return found


def apply(source, mutant):
    _, number, column, old, new = mutant
    lines = source.split("\n")
    line = lines[number - 1]
    assert line[column:column + len(old)] == old, (mutant, line)
    lines[number - 1] = line[:column] + new + line[column + len(old):]
    return "\n".join(lines)


RUNNING = set()  # the sessions of the commands running now, for a stop from outside
RUNNING_LOCK = threading.Lock()
STOPPING = threading.Event()


def run(command, cwd, timeout, env=None, log=None):
    """Runs a command in a session of its own; on running out of time, kills all of it."""
    if STOPPING.is_set():
        return None
    with open(log or os.devnull, "ab") as out:
        process = subprocess.Popen(command, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        with RUNNING_LOCK:
            RUNNING.add(process.pid)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return None
        finally:
            with RUNNING_LOCK:
                RUNNING.discard(process.pid)


def stop_everything(number, _frame):
    """A stop from outside ends the builds and suites under way too, then the work folder goes."""
    STOPPING.set()
    with RUNNING_LOCK:
        for session in RUNNING:
            try:
                os.killpg(session, signal.SIGKILL)
            except ProcessLookupError:
                pass
    raise KeyboardInterrupt(f"signal {number}")


class Worker:
    """A copy of the tracked files with its own build folder and temporary folder."""

    def __init__(self, base, index, args):
        self.tree = os.path.join(base, f"w{index}")
        self.build = os.path.join(self.tree, "build", "mutate")
        self.tmp = os.path.join(base, f"tmp{index}")
        self.log = os.path.join(base, f"w{index}.log")
        self.args = args
        os.makedirs(self.tmp)
        files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                               capture_output=True).stdout.decode().split("\0")
        for name in filter(None, files):
            source = os.path.join(ROOT, name)
            if os.path.isfile(source):
                target = os.path.join(self.tree, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target)
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def build_ok(self):
        return run(["ninja", "-C", self.build, "-j", str(self.args.build_jobs)], self.tree,
                   self.args.build_timeout, self.env, self.log) == 0

    def builds_anything(self):
        """False when the changed file is part of no target here (another platform's file)."""
        plan = subprocess.run(["ninja", "-C", self.build, "-n"], capture_output=True, text=True)
        return "no work to do" not in plan.stdout

    def setup(self):
        configure = ["cmake", "-S", self.tree, "-B", self.build, "-G", "Ninja",
                     "-DCMAKE_BUILD_TYPE=Release", "-DKORMIX_WERROR=OFF"]
        if run(configure, self.tree, 600, self.env, self.log) != 0 or not self.build_ok():
            raise SystemExit(f"the unchanged tree does not build; see {self.log}")
        if self.suite() != "passed":
            with open(self.log, encoding="utf-8", errors="replace") as f:
                tail = f.read()[-3000:]
            raise SystemExit(f"the unchanged tree fails its tests:\n{tail}")

    def suite(self):
        status = run(["ctest", "--test-dir", self.build, "-j", str(self.args.test_jobs),
                      "--stop-on-failure", "--output-on-failure", "-E", self.args.exclude],
                     self.tree,
                     self.args.suite_timeout, self.env, self.log)
        return "passed" if status == 0 else "timed out" if status is None else "failed"

    def try_mutant(self, mutant):
        path = os.path.join(self.tree, mutant[0])
        with open(path, encoding="utf-8") as f:
            original = f.read()
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(apply(original, mutant))
            if not self.builds_anything():
                return "not built here"
            if not self.build_ok():
                return "did not build"
            outcome = self.suite()
            return "survived" if outcome == "passed" else f"caught ({outcome})"
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*", help="source files or patterns (default: all of src/)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=80, help="mutants to try (default 80)")
    parser.add_argument("-j", "--jobs", type=int, default=4, help="workers, each with a build")
    parser.add_argument("--build-jobs", type=int, default=1, help="ninja -j of each worker")
    parser.add_argument("--test-jobs", type=int, default=1, help="ctest -j of each worker")
    parser.add_argument("--suite-timeout", type=int, default=600,
                        help="seconds for one run of the suite; a mutant that runs longer is caught")
    parser.add_argument("--build-timeout", type=int, default=1800)
    parser.add_argument("--exclude", default="^(man_pages_format_cleanly|man_pages_read_right_at_80_columns|"
                        "package_changelog_from_changelog_md)$",
                        help="ctest -E: tests that run nothing of src/ (default: the manual pages' "
                        "and the package changelog's)")
    parser.add_argument("--survivors-of", metavar="JSON",
                        help="try again the survivors listed in an earlier run's --json file")
    parser.add_argument("--list", action="store_true", help="list the chosen mutants and stop")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--json", help="write every mutant's outcome to this file")
    args = parser.parse_args()

    patterns = args.files or ["src/**/*.cpp", "src/**/*.h"]
    paths = sorted({os.path.abspath(p) for pattern in patterns
                    for p in glob.glob(os.path.join(ROOT, pattern) if not os.path.isabs(pattern)
                                       else pattern, recursive=True)})
    if not args.files:
        # The other platforms' seams are not built here, so no test here could catch them.
        others = [os.path.join(ROOT, "src", "platform", name) + os.sep for name in OTHER_PLATFORMS]
        paths = [p for p in paths if not any(p.startswith(o) for o in others)]
    if not paths:
        raise SystemExit("no source files match")
    candidates = [m for path in paths for m in mutants_of(path)]
    if args.survivors_of:
        with open(args.survivors_of, encoding="utf-8") as f:
            earlier = {(r["file"], r["line"], r["column"], r["from"], r["to"])
                       for r in json.load(f) if r["outcome"] == "survived"}
        chosen = [m for m in candidates if m in earlier]
        if len(chosen) < len(earlier):
            print(f"{len(earlier) - len(chosen)} of the earlier survivors are no longer in the "
                  "sources as they were", flush=True)
    else:
        chosen = random.Random(args.seed).sample(candidates, min(args.count, len(candidates)))
    chosen.sort()
    drawn = f"the survivors of {args.survivors_of}" if args.survivors_of else f"seed {args.seed}"
    print(f"{len(chosen)} of {len(candidates)} mutants in {len(paths)} files, {drawn}", flush=True)
    if args.list:
        for rel, number, _, old, new in chosen:
            print(f"{rel}:{number}: {old} -> {new}")
        return 0

    signal.signal(signal.SIGTERM, stop_everything)
    signal.signal(signal.SIGINT, stop_everything)
    signal.signal(signal.SIGHUP, stop_everything)
    base = tempfile.mkdtemp(prefix="mutate-")
    results = []
    lock = threading.Lock()
    try:
        workers = [Worker(base, i, args) for i in range(args.jobs)]
        with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
            list(pool.map(Worker.setup, workers))
        free = list(workers)

        def one(mutant):
            if STOPPING.is_set():
                return
            with lock:
                worker = free.pop()
            try:
                started = time.monotonic()
                outcome = worker.try_mutant(mutant)
            finally:
                with lock:
                    free.append(worker)
            rel, number, _, old, new = mutant
            with lock:
                results.append((mutant, outcome))
                print(f"[{len(results)}/{len(chosen)}] {rel}:{number}: {old} -> {new}: {outcome}"
                      f" ({time.monotonic() - started:.0f} s)", flush=True)

        with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
            list(pool.map(one, chosen))
    finally:
        if not args.keep:
            shutil.rmtree(base, ignore_errors=True)
        else:
            print(f"work folder kept: {base}")

    results.sort()
    built = [r for r in results if r[1] not in ("did not build", "not built here")]
    survivors = [r for r in built if r[1] == "survived"]
    caught = len(built) - len(survivors)
    print(f"\n{len(results)} mutants, {len(built)} built, {caught} caught, "
          f"{len(survivors)} survived: score {100.0 * caught / max(len(built), 1):.1f} %")
    for (rel, number, _, old, new), _ in survivors:
        print(f"  survived: {rel}:{number}: {old} -> {new}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump([{"file": m[0], "line": m[1], "column": m[2], "from": m[3], "to": m[4],
                        "outcome": o} for m, o in results], f, indent=1)
    return 0 if not survivors else 1


if __name__ == "__main__":
    sys.exit(main())
