"""An independent model of the whole installation dialogue.

Given the files of the run folder, the answer bytes and (optionally) the PC's first megabyte,
it yields what a run must produce: the exit status, the attribute log of everything written,
the folder's files afterwards and the memory afterwards. It is written from the behaviour the
installer promises, not from the C++ code, so the two can be compared on random inputs.

Python 3 standard library only.
"""

MEMORY_SIZE = 1 << 20
IMAGE_SIZE = 4096
DEFAULT_DRIVER_NAME = b"TARNWICK.COM "

MODE_TABLE_16 = [bytes.fromhex(row) for row in (
    "80 02 E0 01 05 6F 12 00 50 96 10 00 0E 00",
    "F0 02 9A 01 05 6F 60 00 EA 96 10 00 0E 00",
    "80 02 5E 01 05 6F 10 00 B0 6D 10 00 0E 00",
    "D0 02 1C 02 05 6F 61 00 32 BE 10 00 0E 00",
    "20 03 58 02 05 6F 62 00 C4 EA 10 00 0E 00",
    "00 04 00 03 05 6F 64 00 00 80 04 00 10 00",
    "00 04 00 03 05 6F 65 00 00 80 10 00 10 00",
)]
MODE_TABLE_256 = [bytes.fromhex(row) for row in (
    "40 01 C8 00 13 00 00 00 00 00 00 01",
    "80 02 90 01 05 6F 66 00 00 00 00 01",
    "80 02 E0 01 05 6F 67 00 00 00 00 01",
    "D0 02 1C 02 05 6F 68 00 00 00 00 01",
    "20 03 58 02 05 6F 69 00 00 00 00 01",
)]

DEFAULT_SCREEN_COLORS = bytes([5, 5, 0, 2, 5, 0, 7, 5, 0, 7, 5, 0, 1, 1, 7, 5])
DEFAULT_CURSOR_COLORS = bytes([7, 2, 7, 2])
DEFAULT_PALETTE_16 = bytes.fromhex("00 24 3E 12 3B 09 3D 3F 38 04 06 02 03 01 05 07")
DEFAULT_PALETTE_4 = bytes.fromhex("00 39 3E 3A 3E 3F 3D 3F 38 04 06 02 03 01 05 07")


def _default_drawing_colors():
    table = [7, 1, 2, 3, 4, 5, 6, 0, 8, 15]
    for start in range(10, 250, 10):
        if start in (10, 20, 30, 230, 240):
            a = 1
        elif 40 <= start <= 60:
            a = 2
        elif 70 <= start <= 110:
            a = 3
        elif 120 <= start <= 140:
            a = 4
        elif 150 <= start <= 190:
            a = 5
        else:
            a = 6
        table += [a] * 4 + [a + 8] * 4 + [8, 8]
    table += [0, 0, 8, 8, 15, 15]
    return bytes(table)


DEFAULT_DRAWING_COLORS = _default_drawing_colors()

# The listed rows of the default table, as a cross-check of the structural rule above.
_DRAWING_ROWS = """
7 1 2 3 4 5 6 0 8 15 1 1 1 1 9 9
9 9 8 8 1 1 1 1 9 9 9 9 8 8 1 1
1 1 9 9 9 9 8 8 2 2 2 2 10 10 10 10
8 8 2 2 2 2 10 10 10 10 8 8 2 2 2 2
10 10 10 10 8 8 3 3 3 3 11 11 11 11 8 8
3 3 3 3 11 11 11 11 8 8 3 3 3 3 11 11
11 11 8 8 3 3 3 3 11 11 11 11 8 8 3 3
3 3 11 11 11 11 8 8 4 4 4 4 12 12 12 12
8 8 4 4 4 4 12 12 12 12 8 8 4 4 4 4
12 12 12 12 8 8 5 5 5 5 13 13 13 13 8 8
5 5 5 5 13 13 13 13 8 8 5 5 5 5 13 13
13 13 8 8 5 5 5 5 13 13 13 13 8 8 5 5
5 5 13 13 13 13 8 8 6 6 6 6 14 14 14 14
8 8 6 6 6 6 14 14 14 14 8 8 6 6 6 6
14 14 14 14 8 8 1 1 1 1 9 9 9 9 8 8
1 1 1 1 9 9 9 9 8 8 0 0 8 8 15 15
"""
assert bytes(int(v) for v in _DRAWING_ROWS.split()) == DEFAULT_DRAWING_COLORS
assert all(len(r) == 14 for r in MODE_TABLE_16) and all(len(r) == 12 for r in MODE_TABLE_256)
assert [r[10] for r in MODE_TABLE_16] == [16, 16, 16, 16, 16, 4, 16]

SCREEN_COLOR_PROMPTS = [
    # (label, block, offset, blank line before)
    (b"      Enter Graphics Area Background   ", "colors", 16, False),
    (b"      Enter Border Color               ", "colors", 13, False),
    (b"      Enter Cursor Color               ", "cursor", 1, False),
    (b"      Enter Grid Dot Color             ", "cursor", 2, False),
    (b"      Enter XOR (dragging) Color       ", "cursor", 3, False),
    (b"      Enter Screen Menu Highligh Color ", "cursor", 0, False),
    (b"      Enter Text Background Color      ", "colors", 15, True),
    (b"      Enter Text Foreground Color      ", "colors", 14, False),
    (b"      Enter Alert Box Background       ", "colors", 12, True),
    (b"      Enter Alert Box Foreground       ", "colors", 11, False),
    (b"      Enter Alert Box Border           ", "colors", 10, False),
    (b"      Enter Menu Bar Background        ", "colors", 9, True),
    (b"      Enter Menu Bar Foreground        ", "colors", 8, False),
    (b"      Enter Menu Bar Border            ", "colors", 7, False),
    (b"      Enter Pop-Up Menu Background     ", "colors", 6, True),
    (b"      Enter Pop-Up Menu Foreground     ", "colors", 5, False),
    (b"      Enter Pop-Up Menu Border         ", "colors", 4, False),
    (b"      Enter Dialog Box Background      ", "colors", 3, True),
    (b"      Enter Dialog Box Foreground      ", "colors", 2, False),
    (b"      Enter Dialog Box Border          ", "colors", 1, False),
    (b"      Enter Dialog Line Drawing Color  ", "colors", 0, False),
]
assert all(len(p[0]) == 39 for p in SCREEN_COLOR_PROMPTS)

WHITE_SPACE = b" \t\v\f\r"

# Which interesting branches the runs went through (read by the differential test's report).
COVERAGE = {}


def hit(name):
    COVERAGE[name] = COVERAGE.get(name, 0) + 1
LOWER = b"abcdefghijklmnopqrstuvwxyz"
UPPER = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
HEX_DIGITS = b"0123456789abcdefABCDEF"


class Stop(Exception):
    """The run ends here with this status."""

    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Answers:
    """The answer stream: lines and single key bytes from one sequence of bytes.

    With an oracle, bytes are asked for whenever the reader reaches the end of what it has;
    the oracle gets the kind of question and returns the bytes to append (b"" ends the input).
    """

    def __init__(self, data, oracle=None):
        self.data = bytearray(data)
        self.pos = 0
        self.oracle = oracle
        self.ended = oracle is None

    def _more(self, kind):
        if self.ended:
            return False
        more = self.oracle(kind)
        if not more:
            self.ended = True
            return False
        self.data += more
        return True

    def read_line(self, kind):
        if self.pos >= len(self.data) and not self._more(kind):
            return b""
        end = self.data.find(b"\n", self.pos)
        while end < 0 and self._more(kind):
            end = self.data.find(b"\n", self.pos)
        if end < 0:
            hit("line: last without LF")
            raw = bytes(self.data[self.pos:])
            self.pos = len(self.data)
        else:
            raw = bytes(self.data[self.pos:end])
            self.pos = end + 1
            if raw.endswith(b"\r"):
                hit("line: CR before LF")
                raw = raw[:-1]
        if len(raw) > 79:
            hit("line: longer than 79")
        raw = raw[:79]
        nul = raw.find(b"\0")
        if nul >= 0:
            hit("line: NUL")
            raw = raw[:nul]
        return raw

    def wait_for_key(self):
        if self.pos >= len(self.data) and not self._more("key"):
            hit("key: at end of input")
            return
        hit("key: byte")
        self.pos += 1


class Screen:
    """The attribute log: text, with {XX} before a character whose attribute changed."""

    def __init__(self):
        self.out = bytearray()
        self.attribute = 7
        self.last = None

    def set_attribute(self, value):
        self.attribute = value & 0xFF

    def write(self, text):
        if isinstance(text, str):
            text = text.encode("latin-1")
        for byte in text:
            if byte in (10, 13):
                self.out.append(byte)
                continue
            if self.attribute != self.last:
                self.out += b"{%02X}" % self.attribute
                self.last = self.attribute
            self.out.append(byte)


def read_short_number(text, base):
    """At most two characters, a sign counting as one, after leading white space."""
    i = 0
    while i < len(text) and text[i] in WHITE_SPACE:
        i += 1
    field = text[i:i + 2]
    sign = 1
    j = 0
    if field[:1] in (b"+", b"-"):
        sign = -1 if field[:1] == b"-" else 1
        j = 1
    digits = b"0123456789" if base == 10 else HEX_DIGITS
    k = j
    while k < len(field) and field[k] in digits:
        k += 1
    if k == j:
        return None
    return sign * int(field[j:k].decode("ascii"), base)


def four_color_value(v):
    return (0, 3, 12, 15)[v & 3]


def four_color_index(v):
    return {0: 0, 3: 1, 12: 2, 15: 3}.get(v, v)


def c_remainder(n, d):
    q = abs(n) // abs(d)
    if (n < 0) != (d < 0):
        q = -q
    return n - q * d


class Folder:
    """The run folder: names to bytes, with the lookup the installer uses to open a name."""

    def __init__(self, files):
        self.files = dict(files)

    def find(self, name):
        name = name.rstrip(b" ")
        if not name:
            return None
        if name in self.files:
            return name
        matches = sorted(n for n in self.files if n.lower() == name.lower())
        if matches:
            hit("name: found ignoring case" + (" among several" if len(matches) > 1 else ""))
        return matches[0] if matches else None


class Run:
    def __init__(self, folder, answers, memory):
        self.folder = folder
        self.answers = answers
        self.memory = memory
        self.screen = Screen()
        self.image = bytearray(IMAGE_SIZE)
        self.loaded_length = 0
        self.signature = 0
        self.memory_driver_active = False
        self.selection = 0
        self.four_color_conversion = 1
        self.color_prompt_mode = 1
        self.found_name = None
        self.driver_path = b""

    # ---- console -------------------------------------------------------------------------
    def say(self, text):
        self.screen.write(text)

    def attr(self, value):
        self.screen.set_attribute(value)

    def fatal(self, *lines):
        self.say(b"\n")
        for line in lines:
            self.say(line)
            self.say(b"\n")
        raise Stop(1)

    # ---- memory --------------------------------------------------------------------------
    @staticmethod
    def _address(segment, offset):
        return ((segment & 0xFFFF) * 16 + (offset & 0xFFFF)) & 0xFFFFF

    def read_far_word(self, segment, offset):
        if self.memory is None:
            return 0
        low = self.memory[self._address(segment, offset)]
        high = self.memory[self._address(segment, offset + 1)]
        return low | high << 8

    def write_far_byte(self, segment, offset, value):
        if self.memory is not None:
            self.memory[self._address(segment, offset)] = value

    # ---- image ---------------------------------------------------------------------------
    def word(self, offset):
        return self.image[offset] | self.image[offset + 1] << 8

    def colors_byte(self):
        return self.image[self.resolution_ptr + 10]

    def entry(self, n):
        return self.colors_ptr + 18 + n

    # ---- prompts -------------------------------------------------------------------------
    def ask_selection(self, fallback):
        self.say(b"Enter selection [ 0]:")
        line = self.answers.read_line("selection")
        if not line:
            result = 0
        else:
            number = read_short_number(line, 10)
            result = fallback if number is None else number
        self.selection = result
        self.say(b"\n")

    def ask_yes_no(self):
        line = self.answers.read_line("yesno")
        return line[:1] in (b"y", b"Y")

    @staticmethod
    def parse_hex_pair(line):
        chars = bytearray(line)

        def digit_value(c):
            return c - 55 if c in UPPER else c - 48

        if not chars:
            return None
        if chars[0] in LOWER:
            chars[0] -= 32
        if chars[0] not in HEX_DIGITS:
            return None
        value = digit_value(chars[0])
        if len(chars) > 1:
            if chars[1] in LOWER:
                chars[1] -= 32
            if chars[1] in HEX_DIGITS:
                value = value * 16 + digit_value(chars[1])
        return value

    def is_release_10_model(self):
        return self.image[self.entry(252)] == self.image[self.entry(253)]

    def build_release_9_table(self, b):
        for i in range(1, 256):
            value = i % 16
            if 0 <= b <= 15 and value == b:
                value = 8 if b == 7 else 15
            self.image[self.entry(i)] = value

    def build_release_10_table(self, b):
        for i in range(1, 256):
            value = DEFAULT_DRAWING_COLORS[i]
            if value == b:
                value = 0 if b == 7 else 7
            self.image[self.entry(i)] = value

    def ask_color_value(self, label, target):
        current = self.image[target]
        colors_word = self.word(self.resolution_ptr + 10)
        if self.signature == 0x4032 and colors_word == 4:
            kind = "four" if self.four_color_conversion == 1 else "plain"
            self.four_color_conversion = 1
        elif self.signature == 0x4032 and colors_word == 16:
            kind = "sixteen"
        else:
            kind = "plain"
        shown = four_color_index(current) if kind == "four" else current
        while True:
            self.attr(7)
            self.say(label + b" [%3d]:" % shown)
            line = self.answers.read_line("color")
            if not line:
                return
            n = read_short_number(line, 10)
            if n is not None:
                break
            self.say(b"Invalid data, please retry!\n")
        mode = self.color_prompt_mode
        hit("color: %s mode %d" % (kind, mode))
        if kind == "plain":
            self.image[target] = n & 0xFF
            return
        if kind == "four":
            r = c_remainder(n, 4)
            if mode not in (0, 7):
                value = (0, 3, 12, 15)[r] if r >= 0 else r
                self.image[target] = value & 0xFF
                return
            table = range(self.entry(1), self.entry(256))
            if r != shown:
                hit("color: four background rebuilt")
                for i in range(1, 256):
                    self.image[self.entry(i)] = DEFAULT_DRAWING_COLORS[i]
                for i in range(0, 256):
                    self.image[self.entry(i)] = four_color_value(self.image[self.entry(i)])
            if r >= 0:
                value = (0, 3, 12, 15)[r]
                replacement = 15 if r == 0 else 0
                for t in table:
                    if self.image[t] == value:
                        self.image[t] = replacement
            else:
                hit("color: four background negative")
                value = r
            if mode == 7:
                self.image[self.entry(0)] = value & 0xFF
            else:
                self.image[self.colors_ptr + 16] = value & 0xFF
            self.color_prompt_mode = 1
            self.image[target] = value & 0xFF
            return
        # sixteen colours
        if mode not in (0, 7) or n == shown:
            self.image[target] = n & 0xFF
            return
        hit("color: sixteen background change R%d" % (10 if self.is_release_10_model() else 9))
        if self.is_release_10_model():
            for i in range(1, 256):
                if self.image[self.entry(i)] == n:
                    self.image[self.entry(i)] = current
        else:
            self.build_release_9_table(n)
        if mode == 7:
            self.image[self.entry(0)] = n & 0xFF
        else:
            self.image[self.colors_ptr + 16] = n & 0xFF
        self.color_prompt_mode = 1
        self.image[target] = n & 0xFF

    def ask_hex_value(self, label, target):
        current = self.image[target]
        while True:
            self.say(label + b" [ %02XH]:" % current)
            line = self.answers.read_line("hex")
            if not line:
                return
            h = read_short_number(line, 16)
            if h is not None:
                self.image[target] = h & 0xFF
                return
            self.say(b"Invalid data, please retry!\n")

    # ---- mode line -----------------------------------------------------------------------
    def print_mode_line(self, item, record):
        self.say(b"          ")
        self.say(b"%3d. " % item)
        width = self.word(record)
        height = self.word(record + 2)
        colors = self.word(record + 10)
        self.attr(7)
        self.say(b"%4d x %3d by %3d colors" % (width, height, colors))
        if (width == 1024 and colors == 16) or (height in (480, 540, 600) and colors == 256):
            self.say(b" (Requires 512K display RAM)")
        self.say(b"\n")

    def refuse_resolution_change(self):
        self.attr(15)
        self.say(b"Memory driver active, resolution cannot be changed.\n")
        self.attr(7)
        self.say(b" \n")
        self.say(b"Press any key to continue...")
        self.answers.wait_for_key()
        self.say(b"\r" + b" " * 31)

    # ---- the steps -----------------------------------------------------------------------
    def show_banner(self):
        self.say(b" " * 77 + b"\n")
        self.say(b" " * 77 + b"\n")
        self.attr(9)
        self.say(b"KORMIX - AutoCAD Driver Installation Program Ver 2.01" + b" " * 16 + b"\n")
        self.say(b" " * 77 + b"\n")
        self.attr(7)

    def ask_driver_name(self):
        self.say(b" \n")
        self.say(b"Enter name of driver to be modified [" + DEFAULT_DRIVER_NAME + b"]:")
        line = self.answers.read_line("name")
        self.driver_path = line if line else DEFAULT_DRIVER_NAME
        found = self.folder.find(self.driver_path)
        if found is None:
            self.driver_path += b".COM"
            found = self.folder.find(self.driver_path)
            if found is not None:
                hit("name: found with .COM")
        if found is None:
            self.fatal(b"File " + self.driver_path + b" does not exist!",
                       b"Please re-run this program with a different driver name.")
        self.found_name = found
        self.say(b"\n")

    def load_driver(self):
        data = self.folder.files[self.found_name][:IMAGE_SIZE]
        self.image[:len(data)] = data
        self.loaded_length = len(data)

    def check_signature(self):
        self.signature = self.word(4)
        if self.signature not in (0x4032, 0x6160):
            self.fatal(b"This is not a current QMT file.")

    def resolve_header(self):
        words = {name: self.word(at) for name, at in (
            ("vector", 6), ("resolution", 8), ("config", 10), ("cursor", 12),
            ("autoshade", 20), ("colors", 22), ("palette", 24))}
        self.vector_ptr = (words["vector"] - 256) & 0xFFFF
        self.resolution_ptr = (words["resolution"] - 256) & 0xFFFF
        self.config_ptr = (words["config"] - 256) & 0xFFFF
        self.cursor_colors_ptr = (words["cursor"] - 256) & 0xFFFF
        self.autoshade_ptr = (words["autoshade"] - 256) & 0xFFFF
        self.colors_ptr = (words["colors"] - 256) & 0xFFFF
        self.palette_ptr = (words["palette"] - 256) & 0xFFFF
        sizes = {"vector": 2, "resolution": 16, "config": 3, "cursor": 4,
                 "autoshade": 12, "colors": 276, "palette": 16}
        for name, pointer in words.items():
            if pointer < 256 or pointer - 256 + sizes[name] > self.loaded_length:
                hit("damaged: " + name)
                self.fatal(b"Driver file is damaged: its settings lie outside the file.")

    def probe_resident(self):
        v = self.image[self.vector_ptr]
        segment = self.read_far_word(0, 4 * v + 2)
        if self.read_far_word(segment, 260) == 0x4032:
            hit("probe: active" if self.read_far_word(segment, 270) else "probe: inactive")
            self.memory_driver_active = self.read_far_word(segment, 270) != 0

    def edit_interrupt_vector(self):
        current = self.image[self.vector_ptr]
        if self.memory_driver_active:
            self.say(b"Current Interrupt Vector is: %02X \n" % current)
            self.say(b" \n")
            self.attr(15)
            self.say(b"Memory driver active, interrupt vector cannot be changed.\n\n")
            self.attr(7)
            return
        self.say(b"Input desired interrupt vector no [%02X]:" % current)
        line = self.answers.read_line("vector")
        if line:
            value = self.parse_hex_pair(line)
            if value is None:
                self.fatal(b"Cannot interpet input for New Vector, please retry.")
            self.image[self.vector_ptr] = value
        self.say(b"\n")

    def edit_resolution(self):
        self.say(b"\n")
        self.attr(9)
        self.say(b"                   Resolution Data\n")
        self.attr(7)
        self.say(b" \n")
        if self.signature != 0x4032:
            return
        self.say(b"Current Resolution is:\n")
        self.say(b" \n")
        self.print_mode_line(0, self.resolution_ptr)
        self.say(b"\n")
        if self.memory_driver_active:
            self.refuse_resolution_change()
            return
        self.say(b"Available Resolutions are:\n")
        self.say(b"\n")
        for line in (b"            1.  640 x 480 by 16 colors", b"            2.  752 x 410 by 16 colors",
                     b"            3.  640 x 350 by 16 colors", b"            4.  720 x 540 by 16 colors",
                     b"            5.  800 x 600 by 16 colors"):
            self.say(line + b"\n")
        self.say(b"\n")
        old = self.colors_byte()
        self.ask_selection(self.selection)
        if 1 <= self.selection <= 7:
            row = MODE_TABLE_16[self.selection - 1]
            self.image[self.resolution_ptr:self.resolution_ptr + 14] = row
        new = self.colors_byte()
        if self.selection == 6 and new < old:
            hit("resolution: remap to 4")
            self.remap_to_4_colors()
        elif new > old:
            hit("resolution: remap to 16")
            self.remap_to_16_colors()

    def remap_to_4_colors(self):
        c = self.colors_ptr
        for i in range(17):
            self.image[c + i] = four_color_value(self.image[c + i])
        for n in range(1, 256):
            self.image[self.entry(n)] = DEFAULT_DRAWING_COLORS[n]
        for n in range(256):
            self.image[self.entry(n)] = four_color_value(self.image[self.entry(n)])
        background = self.image[self.entry(0)]
        for n in range(1, 256):
            if self.image[self.entry(n)] == background:
                self.image[self.entry(n)] = 0 if background != 0 else 15
        for i in range(4):
            p = self.cursor_colors_ptr + i
            self.image[p] = four_color_value(self.image[p])
        self.image[self.palette_ptr:self.palette_ptr + 16] = DEFAULT_PALETTE_4

    def remap_to_16_colors(self):
        c = self.colors_ptr
        self.image[c:c + 16] = DEFAULT_SCREEN_COLORS
        background = {0: 0, 3: 5, 12: 2}.get(self.image[c + 16], 7)
        self.image[c + 16] = background
        self.image[self.entry(0)] = background
        for n in range(1, 256):
            self.image[self.entry(n)] = DEFAULT_DRAWING_COLORS[n]
        background = self.image[self.entry(0)]
        for n in range(1, 256):
            if self.image[self.entry(n)] == background:
                self.image[self.entry(n)] = 0 if background != 0 else 7
        self.image[self.cursor_colors_ptr:self.cursor_colors_ptr + 4] = DEFAULT_CURSOR_COLORS
        self.image[self.palette_ptr:self.palette_ptr + 16] = DEFAULT_PALETTE_16

    def edit_autoshade_resolution(self):
        if self.signature != 0x4032:
            return
        self.say(b" \n")
        self.attr(9)
        self.say(b"      AutoShade 256 Color Rendering Display Resolution\n")
        self.attr(7)
        self.say(b" \n")
        record = self.autoshade_ptr if self.image[self.vector_ptr + 1] == 1 else self.resolution_ptr
        self.say(b"Current AutoShade Resolution is:\n")
        self.say(b" \n")
        self.print_mode_line(0, record)
        self.say(b" \n")
        if self.memory_driver_active:
            self.refuse_resolution_change()
            return
        self.say(b"Available Resolutions are:\n")
        self.say(b"\n")
        self.say(b"            1.  320 x 200 by 256 colors\n")
        self.say(b"            2.  640 x 400 by 256 colors\n")
        self.say(b" \n")
        self.ask_selection(self.selection)
        if 1 <= self.selection <= 5:
            row = MODE_TABLE_256[self.selection - 1]
            self.image[self.autoshade_ptr:self.autoshade_ptr + 12] = row

    def edit_color_model(self):
        if self.colors_byte() != 16:
            return
        self.say(b" \n")
        self.attr(9)
        self.say(b"                   AutoCAD Color Model \n")
        self.attr(7)
        self.say(b" \n")
        self.say(b"Current AutoCAD Color Model is: \n")
        self.say(b" \n")
        if self.is_release_10_model():
            self.say(b"            0.  Release 10 color model \n")
        else:
            self.say(b"            0.  Release  9 color model \n")
        for line in (b" ", b"Available Color Model are: ", b" ", b"            1.  Release  9 color model ",
                     b"            2.  Release 10 color model ", b" "):
            self.say(line + b"\n")
        self.ask_selection(self.selection)
        background = self.image[self.entry(0)]
        if self.selection == 1:
            if self.is_release_10_model():
                hit("model: to Release 9")
                self.build_release_9_table(background)
        elif self.selection == 2:
            hit("model: Release 10 rebuilt")
            self.build_release_10_table(background)

    def edit_configuration_data(self):
        self.say(b" \n")
        if self.memory_driver_active:
            self.say(b" \n\n")
            self.attr(15)
            self.say(b"Memory driver active, configuration data can not be changed.\n")
            self.attr(7)
            return
        self.say(b"\n")
        self.attr(9)
        self.say(b"                 Configuration Data\n")
        self.attr(7)
        self.say(b" \n")
        self.four_color_conversion = 0
        self.ask_color_value(b"Enter desired number of Command Prompt Lines  ", self.config_ptr + 2)
        self.say(b" \n")

    def heading(self, text):
        self.say(b"\n")
        self.attr(9)
        self.say(text + b"\n")
        self.attr(7)
        self.say(b" \n")

    def edit_colors(self):
        self.say(b"\n")
        if self.signature != 0x4032:
            return
        self.say(b"Do you want to modify the Screen Colors [N] ? ")
        if self.ask_yes_no():
            self.heading(b"                 Edit Screen Colors")
            for number, (label, block, offset, blank) in enumerate(SCREEN_COLOR_PROMPTS):
                if blank:
                    self.say(b" \n")
                base = self.colors_ptr if block == "colors" else self.cursor_colors_ptr
                if number == 0:
                    self.color_prompt_mode = 7
                self.ask_color_value(label, base + offset)
                if number == 0:
                    self.color_prompt_mode = 1
            self.say(b"\n")
        self.say(b"\n")
        self.say(b"Do you want to modify the Palette Colors [N] ? ")
        if self.ask_yes_no():
            self.heading(b"                 Edit Palette Colors")
            colors = self.colors_byte()
            hit("palette: colours byte %s" % (colors if colors in (4, 16) else "other"))
            if colors == 16:
                for i in range(16):
                    self.ask_hex_value(b"      Enter palette color index %2d in Hex   " % i, self.palette_ptr + i)
            elif colors == 4:
                for k, at in enumerate((0, 1, 4, 5)):
                    self.ask_hex_value(b"      Enter color index %2d in Hex   " % k, self.palette_ptr + at)
        self.say(b"\n")
        self.say(b"Do you want to modify the 256 Color Settings [N] ? ")
        if self.ask_yes_no():
            self.heading(b"                 Edit 256 Color Table Values")
            self.color_prompt_mode = 0
            self.ask_color_value(b"      Enter drawing Background color ", self.entry(0))
            self.color_prompt_mode = 1
            self.say(b" \n")
            for n in range(1, 256):
                if n % 10 == 0:
                    self.say(b" \n")
                self.ask_color_value(b"      Enter drawing color %-3d " % n, self.entry(n))

    def save_driver(self):
        old = self.folder.files[self.found_name]
        self.folder.files[self.found_name] = bytes(self.image[:self.loaded_length]) + old[self.loaded_length:]

    def update_resident(self):
        self.attr(15)
        self.say(b"\n")
        self.say(b"AutoCAD ADI driver was successfully modified!\n")
        self.attr(7)
        self.say(b" \n")
        v = self.image[self.vector_ptr]
        segment = self.read_far_word(0, 4 * v + 2)
        signature = self.read_far_word(segment, 260)

        def copy(first, end):
            for i in range(first, end):
                self.write_far_byte(segment, 256 + i, self.image[i])

        hit("update: resident %04X active %s" % (signature if signature in (0x4032, 0x6160) else 0,
                                                 self.read_far_word(segment, 270) != 0))
        if signature == 0x4032:
            self.say(b"\n")
            self.say(b"There is a driver in memory - attempting to modify parameters.\n")
            if self.read_far_word(segment, 270) == 0:
                copy(self.resolution_ptr, self.config_ptr + 3)
                self.say(b"        Configuration data has been updated.\n")
                self.say(b"        Resolution data has been modified.\n")
            copy(self.config_ptr + 3, self.colors_ptr + 276)
            self.say(b"        Color and Background data have been modified.\n")
        elif signature == 0x6160:
            self.say(b"\n")
            self.say(b"There is a driver in memory - attempting to modify parameters.\n")
            if self.read_far_word(segment, 270) == 0:
                self.say(b"        Configuration data has been modified.\n")
                copy(self.config_ptr, self.config_ptr + 3)
                self.say(b"        Resolution data has been modified.\n")
                copy(self.resolution_ptr, self.resolution_ptr + 16)
            self.say(b"        Color and Background data have been modified.\n")

    def run(self):
        steps = (self.show_banner, self.ask_driver_name, self.load_driver, self.check_signature,
                 self.resolve_header, self.probe_resident, self.edit_interrupt_vector,
                 self.edit_resolution, self.edit_autoshade_resolution, self.edit_color_model,
                 self.edit_configuration_data, self.edit_colors, self.save_driver,
                 self.update_resident)
        try:
            for step in steps:
                step()
        except Stop as stop:
            return stop.status
        return 0


class Outcome:
    def __init__(self, status, transcript, files, memory, answers):
        self.status = status
        self.transcript = transcript
        self.files = files
        self.memory = memory
        self.answers = answers


def run_model(files, answers=b"", memory=None, oracle=None):
    """One run. files: {name: bytes} of the run folder; answers: the bytes on standard input;
    memory: the 1 MiB image or None for a PC without a resident driver. With an oracle the
    answers are grown on demand (see Answers); Outcome.answers holds the bytes in the end."""
    if memory is not None and len(memory) != MEMORY_SIZE:
        raise ValueError("memory image must be exactly 1 MiB")
    folder = Folder(files)
    stream = Answers(answers, oracle)
    mem = bytearray(memory) if memory is not None else None
    run = Run(folder, stream, mem)
    status = run.run()
    return Outcome(status, bytes(run.screen.out), folder.files,
                   bytes(mem) if mem is not None else None, bytes(stream.data))


def run_driver(driver, answers=b"", memory=None):
    """The common case: one driver file named TARNWICK.COM in the folder."""
    outcome = run_model({b"TARNWICK.COM": bytes(driver)}, answers, memory)
    return outcome.status, outcome.transcript, outcome.files[b"TARNWICK.COM"], outcome.memory
