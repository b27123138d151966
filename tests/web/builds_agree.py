#!/usr/bin/env python3
"""The WebAssembly build's command line against the native one's.

On random folders of drivers (those of the model comparison), random command lines of named
settings (--set with values right and wrong, keys that exist and that do not, --dry-run,
--backup, --show, --json, an operand; now and then --help and the like) run through both kormix-install programs, each in a fresh
copy of the folder; their exit status, standard output and error, and every file afterwards
must be the same.

  builds_agree.py --native PATH --web PATH.cjs [--make-sample PATH] [--cases N] [--seed S]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model"))
import differential  # noqa: E402

KEYS = (["vector", "resolution", "autoshade", "color-model", "prompt-lines", "drawing.background",
         "screen.border", "screen.cursor", "screen.xor", "screen.dialog-line", "screen.text-foreground"]
        + ["palette.%d" % i for i in (0, 3, 15)] + ["drawing.%d" % i for i in (1, 17, 252, 255)])
ODD_KEYS = ["palette.16", "drawing.0", "drawing.256", "screen.nothing", "Vector", ""]
VALUES = ["0", "1", "4", "7", "9", "10", "15", "16", "99", "-9", "-10", "3F", "3f", "3G", "FF", "100",
          "640x480x16", "640x480", "320x200", "1", "7", "8", " 5", "", "x", "12345"]


def plausible(rng, key):
    if key == "vector" or key.startswith("palette."):
        return "%02X" % rng.randrange(256 if key == "vector" else 64)
    if key == "resolution":
        return rng.choice(["1", "2", "3", "4", "5", "6", "7", "640x480x16", "752x410x16"])
    if key == "autoshade":
        return rng.choice(["1", "2", "3", "4", "5", "320x200"])
    if key == "color-model":
        return rng.choice(["9", "10"])
    return str(rng.randrange(16))


def random_args(rng, names):
    args = []
    if rng.random() < 0.04:
        return [rng.choice(["--help", "--version", "--list-keys", "--no-such-option"])]
    if rng.random() < 0.1:
        args += ["--show"] + (["--json"] if rng.random() < 0.5 else [])
    else:
        for _ in range(rng.randint(0, 4)):
            key = rng.choice(ODD_KEYS) if rng.random() < 0.03 else rng.choice(KEYS)
            value = rng.choice(VALUES) if rng.random() < 0.15 else plausible(rng, key)
            args += ["--set", key + "=" + value]
        if rng.random() < 0.4:
            args.append("--dry-run")
        if rng.random() < 0.2:
            args.append("--backup")
    if names and rng.random() < 0.6:
        name = rng.choice(names)
        args.append(name.swapcase() if rng.random() < 0.2 else name)
    return args


def run(command, files, args, answers):
    with tempfile.TemporaryDirectory(prefix="kormix-agree-") as folder:
        for name, data in files.items():
            with open(os.path.join(os.fsencode(folder), name), "wb") as f:
                f.write(data)
        done = subprocess.run(command + args, cwd=folder, input=answers, capture_output=True, timeout=60)
        after = {}
        for name in os.listdir(os.fsencode(folder)):
            with open(os.path.join(os.fsencode(folder), name), "rb") as f:
                after[name] = f.read()
        return done.returncode, done.stdout, done.stderr, after


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--node", default="node")
    parser.add_argument("--make-sample", help="make-sample-driver, whose driver goes in half of the "
                        "folders as TARNWICK.COM")
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--seed", default="1")
    args = parser.parse_args()
    sample = None
    if args.make_sample:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([args.make_sample, os.path.join(folder, "TARNWICK.COM")], check=True)
            with open(os.path.join(folder, "TARNWICK.COM"), "rb") as f:
                sample = f.read()
    failures = 0
    changed = 0
    for index in range(args.cases):
        rng = random.Random("agree:%s:%d" % (args.seed, index))
        files = differential.synth_folder(rng, False)
        if sample and rng.random() < 0.5:
            files[b"TARNWICK.COM"] = sample
        names = [n.decode("latin1") for n in files if n.isascii()]
        command_line = random_args(rng, names)
        answers = b"\n" * rng.randint(0, 3)
        native = run([os.path.abspath(args.native)], files, command_line, answers)
        web = run([args.node, os.path.abspath(args.web)], files, command_line, answers)
        # The stand-in's help ends with what node cannot do: take a lock on the driver file, see a
        # closed standard stream.
        web = (web[0], re.sub(rb"Under node this stand-in takes no lock(.*\n)+\Z", b"", web[1]), web[2], web[3])
        if native[3] != files:
            changed += 1
        problems = [what for what, a, b in zip(("exit status", "output", "errors", "files"), native, web) if a != b]
        if problems:
            failures += 1
            if failures <= 10:
                print("MISMATCH in case --seed %s %d: %s differ for %r" % (args.seed, index, ", ".join(problems), command_line))
                for what, a, b in zip(("exit status", "output", "errors"), native, web):
                    if a != b:
                        print("  %s: native %r\n  %s: web    %r" % (what, a if isinstance(a, int) else a[-300:], what,
                                                                     b if isinstance(b, int) else b[-300:]))
    print("%d of %d command lines agree (%d of them changed a file)" % (args.cases - failures, args.cases, changed))
    return 1 if failures or changed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
