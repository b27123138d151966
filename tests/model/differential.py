#!/usr/bin/env python3
"""Differential test: the simulator against the independent dialogue model.

Every case is synthesised from its own seed: a run folder with a driver file (random block
placements, signatures, mode records, colour blocks, lengths), a memory image (no resident
copy, or copies of either kind, active or not, reached through the old vector or the one the
answers type) and the answers, grown prompt by prompt so that they reach deep into the
dialogue: valid numbers, junk, long lines, CR, NUL, and an end of input anywhere.

For each case the simulator runs in a fresh temporary folder; its exit status, attribute log,
files and memory image are compared with the model's. A mismatch prints the case seed and the
first differing position with its context.

  differential.py --cases N --seed S --sim PATH [--case I] [--keep DIR] [--verbose]

For a build of another platform: --launcher CMD starts each program through CMD (an emulator);
--crlf expects every line break as CR LF; --case-blind-names leaves out the cases whose folder
holds two names that differ only in letter case, which such a file system cannot hold.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogue_model as model  # noqa: E402

BLOCK_SIZES = [("vector", 2), ("resolution", 16), ("config", 3), ("cursor", 4),
               ("autoshade", 12), ("colors", 276), ("palette", 16)]
HEADER_SLOT = {"vector": 6, "resolution": 8, "config": 10, "cursor": 12,
               "autoshade": 20, "colors": 22, "palette": 24}


# ---- drivers --------------------------------------------------------------------------------

def random_bytes(rng, n):
    return rng.getrandbits(8 * n).to_bytes(n, "little") if n else b""


def pick(rng, weighted):
    total = sum(w for w, _ in weighted)
    x = rng.uniform(0, total)
    for w, v in weighted:
        x -= w
        if x <= 0:
            return v
    return weighted[-1][1]


def random_length(rng):
    return pick(rng, [
        (4, lambda: rng.randint(0, 30)),
        (8, lambda: rng.randint(31, 400)),
        (55, lambda: rng.randint(401, 4095)),
        (13, lambda: 4096),
        (20, lambda: rng.randint(4097, 6000)),
    ])()


def resolution_record(rng, focus=False):
    kind = rng.random()
    if focus and kind < 0.45:
        row = bytearray(model.MODE_TABLE_16[5 if kind < 0.3 else rng.randrange(7)])
        return row + bytes(rng.randrange(256) for _ in range(2))
    if kind < 0.6:
        row = bytearray(model.MODE_TABLE_16[rng.randrange(7)])
        return row + bytes(rng.randrange(256) for _ in range(2))
    rec = bytearray(random_bytes(rng, 16))
    width = pick(rng, [(3, rng.randrange(65536)), (2, 1024), (2, rng.choice([640, 800, 720, 999, 1000])),
                       (1, 0)])
    height = pick(rng, [(3, rng.randrange(65536)), (3, rng.choice([480, 540, 600, 400, 200, 768]))])
    colors = pick(rng, [(4, 16), (4, 4), (2, 256), (1, 0), (1, 0x0110), (1, 0x0104), (1, 3), (1, 17),
                        (1, 255), (2, rng.randrange(65536))])
    rec[0:2] = width.to_bytes(2, "little")
    rec[2:4] = height.to_bytes(2, "little")
    rec[10:12] = colors.to_bytes(2, "little")
    return rec


def autoshade_record(rng):
    if rng.random() < 0.6:
        return bytearray(model.MODE_TABLE_256[rng.randrange(5)])
    rec = bytearray(random_bytes(rng, 12))
    if rng.random() < 0.5:
        rec[10:12] = rng.choice([256, 16, 4, 0]).to_bytes(2, "little")
    if rng.random() < 0.5:
        rec[2:4] = rng.choice([480, 540, 600, 200]).to_bytes(2, "little")
    return rec


def drawing_table(rng):
    background = pick(rng, [(4, 7), (2, 0), (4, rng.randrange(16)), (1, rng.randrange(256))])
    kind = rng.random()
    table = bytearray(256)
    table[0] = background
    if kind < 0.35:  # Release 10, with the background substitution
        for i in range(1, 256):
            v = model.DEFAULT_DRAWING_COLORS[i]
            table[i] = (0 if background == 7 else 7) if v == background else v
    elif kind < 0.6:  # Release 9
        for i in range(1, 256):
            v = i % 16
            if v == background:
                v = 8 if background == 7 else 15
            table[i] = v
    elif kind < 0.75:  # four colours
        for i in range(1, 256):
            table[i] = model.four_color_value(model.DEFAULT_DRAWING_COLORS[i])
        table[0] = model.four_color_value(background)
    elif kind < 0.9:
        for i in range(1, 256):
            table[i] = rng.randrange(16)
    else:
        table[1:] = random_bytes(rng, 255)
    if rng.random() < 0.15:
        table[252] = table[253] = rng.randrange(256)
    return table


def colors_block(rng):
    block = bytearray(276)
    style = rng.random()
    for i in range(18):
        if style < 0.4:
            block[i] = rng.randrange(16)
        elif style < 0.7:
            block[i] = rng.choice([0, 3, 12, 15])
        else:
            block[i] = rng.randrange(256)
    if rng.random() < 0.5:
        block[0:16] = model.DEFAULT_SCREEN_COLORS
    block[18:274] = drawing_table(rng)
    if rng.random() < 0.5:
        block[16] = block[18]
    block[274:276] = random_bytes(rng, 2)
    return block


def small_colors(rng, n):
    style = rng.random()
    if style < 0.4:
        return bytearray(rng.randrange(16) for _ in range(n))
    if style < 0.7:
        return bytearray(rng.choice([0, 3, 12, 15]) for _ in range(n))
    return bytearray(random_bytes(rng, n))


def block_offsets(rng, length, focus=False):
    """File offsets of the seven blocks (may lie outside the file on purpose)."""
    room = min(length, 4096)
    style = rng.random()
    offsets = {}
    if style < 0.2 and room >= 600:
        # Crowded: every block within some 300 bytes, often over the header, so that edits of
        # one block land in another (the colours word, the vector number, the header words).
        window = rng.randint(276, 320)
        base = 0 if rng.random() < 0.4 else rng.randint(0, room - window)
        for name, size in BLOCK_SIZES:
            offsets[name] = base + rng.randint(0, window - size)
    elif style < 0.55 and room >= 26 + 400:
        base = rng.randint(26, room - 400)
        layout = {"vector": 0, "resolution": 16, "config": 32, "cursor": 36, "autoshade": 48,
                  "colors": 64, "palette": 352}
        if rng.random() < 0.3:
            order = [n for n, _ in BLOCK_SIZES]
            rng.shuffle(order)
            at = 0
            for name in order:
                layout[name] = at
                at += dict(BLOCK_SIZES)[name] + rng.randint(0, 6)
        offsets = {n: base + layout[n] for n in layout}
    else:
        for name, size in BLOCK_SIZES:
            if room >= size:
                lo = 0 if rng.random() < 0.1 else min(26, room - size)
                offsets[name] = rng.randint(lo, room - size)
            else:
                offsets[name] = rng.randint(0, max(0, room))
    # Edges: a block ending exactly at the end of what is loaded, or one byte past it, or a
    # pointer word below 0x100 or far away.
    if not focus and rng.random() < 0.15:
        name, size = rng.choice(BLOCK_SIZES)
        offsets[name] = pick(rng, [(4, room - size), (3, room - size + 1), (1, rng.randint(room, 5000))])
    return offsets


def synth_driver(rng, focus=False):
    """focus: a sound driver of the current kind, so that the colour editors get most of the run."""
    length = random_length(rng)
    if focus:
        length = max(length, rng.randint(700, 4096))
    data = bytearray(random_bytes(rng, length + 600))
    offsets = block_offsets(rng, length, focus)
    pointers = {n: (off + 0x100) & 0xFFFF for n, off in offsets.items()}
    if not focus and rng.random() < 0.05:
        name = rng.choice(list(HEADER_SLOT))
        pointers[name] = rng.choice([0, 0xFF, 0x80, 0xFFFF, 0xF000, 0x100 + 4096])
    vector_number = pick(rng, [(3, 0x7A), (4, rng.randrange(256)), (1, 0), (1, 0xFF)])
    autoshade_select = pick(rng, [(5, 1), (2, 0), (1, 2), (1, 255), (1, rng.randrange(256))])
    blocks = {
        "vector": bytearray([vector_number, autoshade_select]),
        "resolution": resolution_record(rng, focus),
        "config": bytearray([rng.randrange(256), rng.randrange(256),
                             pick(rng, [(3, rng.randrange(10)), (1, rng.randrange(256))])]),
        "cursor": small_colors(rng, 4),
        "autoshade": autoshade_record(rng),
        "colors": colors_block(rng),
        "palette": bytearray(random_bytes(rng, 16)),
    }
    order = list(blocks)
    rng.shuffle(order)
    for name in order:
        at = offsets[name]
        data[at:at + len(blocks[name])] = blocks[name]
    signature = pick(rng, [(60, 0x4032), (25, 0x6160), (5, 0x3240), (5, rng.randrange(65536)), (2, 0)])
    if focus:
        signature = 0x4032
    header = bytearray(random_bytes(rng, 26))
    header[0:4] = b"\xEB\x18\x90\x90"
    header[4:6] = signature.to_bytes(2, "little")
    for name, slot in HEADER_SLOT.items():
        header[slot:slot + 2] = pointers[name].to_bytes(2, "little")
    data[0:26] = header
    return bytes(data[:length])


# ---- folder ---------------------------------------------------------------------------------

def synth_folder(rng, focus=False):
    driver = synth_driver(rng, focus)
    name = pick(rng, [(70, b"TARNWICK.COM"), (6, b"tarnwick.com"), (4, b"Tarnwick.Com"), (5, b"MYDRV.COM"),
                      (4, b"MYDRV"), (3, b"X.COM.COM"), (3, b"drv.com"), (2, b"TARNWICK.COM.COM")])
    files = {name: driver}
    if rng.random() < 0.12:
        # A second file whose name differs only in letter case.
        variant = bytearray(name)
        for i, c in enumerate(variant):
            if (97 <= c <= 122 or 65 <= c <= 90) and rng.random() < 0.5:
                variant[i] = c ^ 0x20
        variant = bytes(variant)
        if variant != name:
            files[variant] = synth_driver(rng) if rng.random() < 0.5 else driver[:len(driver) // 2]
    return files


# ---- memory ---------------------------------------------------------------------------------

def vector_in(files):
    """The vector number the run will find in the folder's default driver, as far as it can."""
    for data in files.values():
        if len(data) >= 8:
            off = (int.from_bytes(data[6:8], "little") - 0x100) & 0xFFFF
            if off < len(data):
                return data[off]
    return 0


def place_resident(rng, memory, segment, driver):
    header = bytearray(driver[:26].ljust(26, b"\0")) if rng.random() < 0.6 else bytearray(random_bytes(rng, 26))
    signature = pick(rng, [(5, 0x4032), (3, 0x6160), (1, 0x3240), (1, rng.randrange(65536))])
    active = pick(rng, [(5, 0), (3, 1), (1, 0x8000), (1, rng.randrange(65536))])
    header[4:6] = signature.to_bytes(2, "little")
    header[14:16] = active.to_bytes(2, "little")
    for i, b in enumerate(header):
        memory[(segment * 16 + 0x100 + i) & 0xFFFFF] = b
    # The word at 0x104 / 0x10E is read from segment:offset and segment:offset+1, which the
    # header bytes above cover unless the copy wraps the megabyte: then poke them explicitly.
    for off, word in ((0x104, signature), (0x10E, active)):
        memory[(segment * 16 + off) & 0xFFFFF] = word & 0xFF
        memory[(segment * 16 + off + 1) & 0xFFFFF] = word >> 8


def set_vector(memory, vector, segment):
    memory[4 * vector + 2] = segment & 0xFF
    memory[4 * vector + 3] = segment >> 8


def random_segment(rng):
    return pick(rng, [(6, rng.randrange(0x0100, 0xA000)), (1, 0xFFFF), (1, 0xFFF0), (1, 0xFFEF),
                      (1, 0), (1, 0x0010), (2, rng.randrange(65536))])


def synth_memory(rng, files, planned_vector):
    style = rng.random()
    if style < 0.1:
        return None
    memory = bytearray(model.MEMORY_SIZE)
    if rng.random() < 0.15:
        memory[0:1024] = random_bytes(rng, 1024)
    if rng.random() < 0.1:
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(model.MEMORY_SIZE - 4096)
            memory[at:at + 4096] = random_bytes(rng, 4096)
    if style < 0.25:
        return bytes(memory)
    driver = next(iter(files.values()))
    old = vector_in(files)
    for vector, chance in ((old, 0.7), (planned_vector, 0.5)):
        if rng.random() < chance:
            segment = random_segment(rng)
            set_vector(memory, vector, segment)
            place_resident(rng, memory, segment, driver)
    if rng.random() < 0.1:
        # Both vectors reach the same copy.
        set_vector(memory, planned_vector, memory[4 * old + 2] | memory[4 * old + 3] << 8)
    return bytes(memory)


# ---- answers --------------------------------------------------------------------------------

class Oracle:
    """Grows the answers prompt by prompt; decides per case how wild they are."""

    def __init__(self, rng, files, planned_vector, focus=False):
        self.rng = rng
        self.files = files
        self.planned = planned_vector
        self.calls = 0
        self.cutoff = None if rng.random() < 0.7 else rng.randint(0, 60)
        self.unterminated_end = rng.random() < 0.3
        self.p_yes = rng.choice([0.0, 0.3, 0.6, 0.9]) if not focus else rng.choice([0.6, 0.9, 1.0])
        self.p_empty = rng.choice([0.2, 0.5, 0.8])
        self.p_junk = rng.choice([0.02, 0.08, 0.2])
        self.p_mangle = rng.choice([0.0, 0.05, 0.15])
        self.p_crlf = rng.choice([0.0, 0.1, 0.5])
        self.finished = False

    def __call__(self, kind):
        if self.finished:
            return b""
        self.calls += 1
        if self.cutoff is not None and self.calls > self.cutoff:
            self.finished = True
            return b""
        if kind == "key":
            return self.rng.choice([b"\n", b"x", b" ", b"\r", b"y", b"5", b"\0"])
        token = getattr(self, "answer_" + kind)()
        if self.rng.random() < (self.p_junk if kind not in ("name", "vector") else self.p_junk / 4):
            token = self.rng.choice(JUNK)
        if self.rng.random() < self.p_mangle:
            token = self.mangle(token)
        last = self.cutoff is not None and self.calls == self.cutoff
        if last and self.unterminated_end:
            return token if token else b"5"
        return token + (b"\r\n" if self.rng.random() < self.p_crlf else b"\n")

    def mangle(self, token):
        rng = self.rng
        return pick(rng, [
            (3, lambda: token + bytes(rng.choice(b"abcxyz 0123456789-+") for _ in range(rng.randint(79, 150)))),
            (1, lambda: token.ljust(79, b" ") + b"7"),
            (1, lambda: b" " * rng.randint(77, 90) + token),
            (2, lambda: token + b"\0" + b"junk"),
            (1, lambda: b"\0" + token),
            (2, lambda: b"\r" + token),
            (1, lambda: token + b"\r"),
            (1, lambda: token + b"\r\0"),
            (1, lambda: b"\t\v\f" + token),
            (1, lambda: bytes([rng.randrange(128, 256)]) + token),
        ])()

    def answer_name(self):
        rng = self.rng
        names = sorted(self.files)
        name = rng.choice(names)
        stem = name[:-4] if name.upper().endswith(b".COM") else None
        choices = [(40, b"" if b"TARNWICK.COM" in self.files else name), (25, name), (8, name.swapcase()),
                   (6, name + b"  "), (1, b"nosuch"), (1, b"X.COM"), (1, b"A" * rng.randint(50, 100)),
                   (1, b"TARNWICK.COM\r"), (1, b" "), (1, b"tarnwick"), (1, b"%s%d%n"), (1, b"")]
        if stem:
            choices += [(8, stem), (3, stem.lower() + b" ")]
        return pick(rng, choices)

    def answer_vector(self):
        rng = self.rng
        if rng.random() < self.p_empty:
            return b""
        p = self.planned
        return pick(rng, [
            (6, b"%02x" % p), (6, b"%02X" % p), (2, b"%X" % p), (2, b"%02X%X" % (p, rng.randrange(16))),
            (2, b"%02Xzz" % p), (2, b"%02x" % rng.randrange(256)), (1, b"0x1F"), (0.5, b" 7"), (0.5, b"x"),
            (0.3, b"-"), (0.3, b"G1"), (1, b"5Z"), (0.3, b"*"),
        ])

    def answer_selection(self):
        rng = self.rng
        if rng.random() < self.p_empty * 0.6:
            return b""
        return pick(rng, [
            (30, b"%d" % rng.randint(1, 7)), (3, b"0"), (2, b"8"), (2, b"-1"), (1, b"+5"), (1, b"12"),
            (1, b"123"), (2, b" 3"), (1, b"\t4"), (2, b"x"), (1, b"   "), (1, b"7x"), (1, b"-"),
            (1, b"+"), (1, b"99"), (1, b"-9"), (1, b"05"), (4, b"6"), (2, b"2"), (2, b"1"),
        ])

    def answer_yesno(self):
        rng = self.rng
        if rng.random() < self.p_yes:
            return rng.choice([b"y", b"Y", b"yes", b"Yx"])
        return rng.choice([b"", b"n", b"N", b" y", b"x", b"", b"no"])

    def answer_color(self):
        rng = self.rng
        if rng.random() < self.p_empty:
            return b""
        return pick(rng, [
            (20, b"%d" % rng.randrange(16)), (10, b"%d" % rng.randrange(4)), (2, b"x"), (2, b"-"),
            (1, b"   "), (1, b"+"), (2, b"-1"), (1, b"-5"), (1, b"-4"), (1, b"99"), (1, b"123"), (1, b"+3"),
            (1, b" 7"), (1, b"\t5"), (1, b"\v5"), (1, b"\f5"), (1, b"\r5"), (1, b"7x"), (1, b"-0"),
            (1, b"+0"), (1, b"16"), (1, b"25"), (1, b"-9"), (1, b"07"),
        ])

    def answer_hex(self):
        rng = self.rng
        if rng.random() < self.p_empty:
            return b""
        v = rng.randrange(256)
        return pick(rng, [
            (10, b"%02X" % v), (6, b"%02x" % v), (3, b"%X" % (v & 15)), (1, b"1FF"), (1, b"-1"), (1, b"-F"),
            (1, b"+f"), (1, b"G1"), (1, b"0x1F"), (1, b" a"), (1, b"zz"), (1, b"   "), (1, b"\tC"),
        ])


JUNK = [b"", b"x", b"-", b"123", b" 7", b"-1", b"1F0", b"y", b"n", b"   ", b"+", b"\t", b"0", b"7", b"Y"]


# ---- one case -------------------------------------------------------------------------------

class Case:
    def __init__(self, seed, index):
        self.label = "%s:%d" % (seed, index)
        rng = random.Random(self.label)
        self.focus = rng.random() < 0.3
        self.files = synth_folder(rng, self.focus)
        self.planned_vector = pick(rng, [(3, rng.randrange(256)), (1, vector_in(self.files))])
        self.memory = synth_memory(rng, self.files, self.planned_vector)
        self.attributes = rng.random() < 0.95
        style = rng.random()
        if style < 0.04:
            self.answers = b""
        elif style < 0.07:
            # Raw noise, mostly printable, with line breaks.
            alphabet = b"\n\n\n\r\0 \t-+0123456789abcdefxyYnN"
            self.answers = bytes(rng.choice(alphabet) for _ in range(rng.randint(1, 2000)))
        else:
            oracle = Oracle(rng, self.files, self.planned_vector, self.focus)
            grown = model.run_model(self.files, b"", self.memory, oracle)
            self.answers = grown.answers
            if rng.random() < 0.05:
                self.answers += b"trailing\nlines\n"
        self.expected = model.run_model(self.files, self.answers, self.memory)


def run_sim(sim, case, attributes=None, memory=True, launcher=()):
    result = run_sim_once(sim, case, attributes, memory, launcher)
    # An emulator may fail to start a process at all (Wine does, about once in thousands of
    # starts); that shows as status 1 with nothing written, which the programs never give, since
    # a stop of the installer always says why. Such a start is tried once more, and said so.
    if launcher and result[0] == 1 and not result[1]:
        print("note: %s ended with status 1 and no output through %s, as when the launcher fails "
              "to start it; started once more" % (os.fsdecode(sim), os.fsdecode(launcher[0])),
              file=sys.stderr)
        result = run_sim_once(sim, case, attributes, memory, launcher)
    return result


def run_sim_once(sim, case, attributes, memory, launcher):
    with tempfile.TemporaryDirectory(prefix="kormix-diff-") as tmp:
        tmp = os.fsencode(tmp)
        run_dir = os.path.join(tmp, b"run")
        os.mkdir(run_dir)
        for name, data in case.files.items():
            with open(os.path.join(run_dir, name), "wb") as f:
                f.write(data)
        args = list(launcher) + [sim]
        mem_path = os.path.join(tmp, b"memory.img")
        if memory and case.memory is not None:
            with open(mem_path, "wb") as f:
                f.write(case.memory)
            args += [b"--memory", mem_path]
        if case.attributes if attributes is None else attributes:
            args.append(b"--attributes")
        # The output goes to files, not pipes: what a launcher leaves running behind it (an
        # emulator's services) may hold a pipe open long after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(args, input=case.answers, cwd=run_dir, stdout=out, stderr=err,
                                  timeout=60)
            out.seek(0)
            err.seek(0)
            proc.stdout, proc.stderr = out.read(), err.read()
        files = {}
        for name in os.listdir(run_dir):
            with open(os.path.join(run_dir, name), "rb") as f:
                files[name] = f.read()
        after = None
        if memory and case.memory is not None:
            with open(mem_path, "rb") as f:
                after = f.read()
        return proc.returncode, proc.stdout, proc.stderr, files, after


def plain(transcript):
    out = bytearray()
    i = 0
    while i < len(transcript):
        if transcript[i:i + 1] == b"{" and transcript[i + 3:i + 4] == b"}":
            i += 4
            continue
        out.append(transcript[i])
        i += 1
    return bytes(out)


def first_difference(a, b):
    if a == b:
        return None
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b)) if len(a) != len(b) else None


def context(data, at, width=120):
    lo = max(0, at - width)
    return repr(data[lo:at]) + "  >>>  " + repr(data[at:at + width // 2])


def compare(case, sim_result, want=None, attributes=None, line_break=b"\n"):
    status, out, err, files, memory = sim_result
    want = want or case.expected
    attributes = case.attributes if attributes is None else attributes
    problems = []
    if status != want.status:
        problems.append("exit status: model %d, program %d (stderr %r)" % (want.status, status, err[-200:]))
    transcript = want.transcript if attributes else plain(want.transcript)
    # Every line feed of the model's transcript is a line break; nothing else differs.
    transcript = transcript.replace(b"\n", line_break)
    at = first_difference(transcript, out)
    if at is not None:
        problems.append("transcript differs at byte %d (model %d bytes, program %d bytes)\n"
                        "      model: %s\n    program: %s" % (at, len(transcript), len(out),
                                                             context(transcript, at), context(out, at)))
    if sorted(files) != sorted(want.files):
        problems.append("folder: model %r, program %r" % (sorted(want.files), sorted(files)))
    for name in sorted(set(files) & set(want.files)):
        at = first_difference(want.files[name], files[name])
        if at is not None:
            problems.append("file %r differs at offset %d (0x%X): model %r, program %r; lengths %d/%d" % (
                name, at, at, want.files[name][at:at + 8], files[name][at:at + 8], len(want.files[name]),
                len(files[name])))
    if want.memory is not None:
        at = first_difference(want.memory, memory)
        if at is not None:
            diffs = sum(1 for x, y in zip(want.memory, memory) if x != y)
            problems.append("memory differs at 0x%05X (%d bytes differ): model %r, program %r" % (
                at, diffs, want.memory[at:at + 8], memory[at:at + 8]))
    return problems


def describe(case):
    lines = ["  folder: %s" % ", ".join("%r (%d bytes)" % (n, len(d)) for n, d in sorted(case.files.items())),
             "  memory: %s" % ("none" if case.memory is None else "1 MiB image"),
             "  answers (%d bytes): %r" % (len(case.answers), case.answers[:600])]
    return "\n".join(lines)


def keep(case, directory):
    root = os.path.join(os.fsencode(directory), case.label.replace(":", "_").encode())
    os.makedirs(os.path.join(root, b"run"), exist_ok=True)
    for name, data in case.files.items():
        with open(os.path.join(root, b"run", name), "wb") as f:
            f.write(data)
    with open(os.path.join(root, b"answers"), "wb") as f:
        f.write(case.answers)
    if case.memory is not None:
        with open(os.path.join(root, b"memory.img"), "wb") as f:
            f.write(case.memory)
    with open(os.path.join(root, b"expected.transcript"), "wb") as f:
        f.write(case.expected.transcript)
    return root.decode(errors="replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--sim", required=True)
    parser.add_argument("--installer", help="also check this kormix-install (plain output) on the "
                        "cases without a memory image")
    parser.add_argument("--case", type=int, help="run only this case number")
    parser.add_argument("--keep", help="save every mismatching case under this folder")
    parser.add_argument("--max-report", type=int, default=10)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--coverage", action="store_true", help="show how often the model's branches ran")
    parser.add_argument("--launcher", action="append", default=[],
                        help="start the programs through this command (repeat for its arguments)")
    parser.add_argument("--crlf", action="store_true", help="the programs write line breaks as CR LF")
    parser.add_argument("--case-blind-names", action="store_true",
                        help="the file system matches names regardless of letter case")
    args = parser.parse_args()
    line_break = b"\r\n" if args.crlf else b"\n"
    args.sim = os.path.abspath(args.sim)
    if args.installer:
        args.installer = os.path.abspath(args.installer)

    indexes = [args.case] if args.case is not None else range(args.cases)
    failures = 0
    left_out = 0
    for index in indexes:
        case = Case(args.seed, index)
        if args.case_blind_names and len({n.lower() for n in case.files}) < len(case.files):
            left_out += 1
            continue
        problems = compare(case, run_sim(args.sim, case, launcher=args.launcher),
                           line_break=line_break)
        if args.installer and case.memory is None:
            problems += ["installer: " + p for p in compare(
                case, run_sim(args.installer, case, attributes=False, launcher=args.launcher),
                attributes=False, line_break=line_break)]
        if args.verbose:
            print("case %s: status %d, %d answer bytes, %s" % (
                case.label, case.expected.status, len(case.answers), "MISMATCH" if problems else "ok"))
        if not problems:
            continue
        failures += 1
        if failures <= args.max_report:
            print("MISMATCH in case --seed %s --case %d" % (args.seed, index))
            print(describe(case))
            for p in problems:
                print("  - " + p)
            if args.keep:
                print("  saved in " + keep(case, args.keep))
    total = len(indexes) - left_out
    if left_out:
        print("%d cases left out: their folder holds names that differ only in letter case" % left_out)
    if args.coverage:
        for name, count in sorted(model.COVERAGE.items()):
            print("%8d  %s" % (count, name))
    print("%d of %d cases match the model" % (total - failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
