#!/usr/bin/env python3
"""Turns a strace log of one conversion into the compact trace that floor
replays, and writes the counts of the calls it kept to TRACE_OUT.json.

  trace.py STRACE_LOG DATA_DIR OUTPUT_BASE TRACE_OUT     (log "-": stdin)

The log must come from
  strace -f -qq -s 0 -xx -X raw -o STRACE_LOG -e trace=openat,open,pread64,\
      read,write,close,lseek,fstat,newfstatat,fcntl,getdents64,getcwd
run in DATA_DIR with OUTPUT_BASE as the answer to the name prompt.

Kept: every call on a path under DATA_DIR or on a descriptor opened from
one (the folder list, the arc files, the two outputs, the folder listings
of the output check), and the writes to standard output and standard error
(the console).  Left out: the loader's and the character set modules'
files, and reading standard input (floor has no console input).

Trace format (integers are unsigned LEB128 unless said otherwise):
  "QVTRACE1", path count, then each path as length and bytes, relative to
  DATA_DIR ("" is DATA_DIR itself); a path that starts with the byte 0x01
  is the output base followed by the rest (0x01 ".mif").
  Then operations, each an opcode byte and its operands:
    1 open      path, flags, mode, descriptor + 1 (0: the open failed)
    2 close     descriptor
    3 pread     descriptor, size, offset
    4 read      descriptor, size
    5 write     descriptor, size
    6 stat      path, flags          (newfstatat on a path)
    7 fstat     descriptor, flags    (newfstatat on a descriptor)
    8 lseek     descriptor, offset (zigzag), whence
    9 fcntl     descriptor, command, argument
   10 getdents  descriptor, size
   11 getcwd    size
Descriptors are slots: the lowest number from 3 up that is free when the
file is opened, so the trace does not depend on which numbers a program's
own start-up took; 1 and 2 are the console.  Floor maps slots to its own
descriptors, and a log of floor's run gives back the same trace.
"""

import json
import re
import sys

OPCODES = {"open": 1, "close": 2, "pread": 3, "read": 4, "write": 5,
           "stat": 6, "fstat": 7, "lseek": 8, "fcntl": 9, "getdents": 10,
           "getcwd": 11}

LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+|\?)")
# Nearly every line is a write: that one is parsed without the general path.
WRITE = re.compile(r'^(?:\d+\s+)?write\((\d+), ""(?:\.\.\.)?, (\d+)\)\s+=\s+(-?\d+)')
HEX_STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?')
NOISE = re.compile(r"\{[^{}]*\}|/\*.*?\*/")
AT_FDCWD = -100
CONSOLE = (1, 2)


def number(text):
    text = text.strip()
    if text.startswith(("0x", "-0x")):
        return int(text, 16)
    if len(text) > 1 and text.startswith("0"):
        return int(text, 8)
    return int(text)


def varint(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value:
            out.append(low | 0x80)
        else:
            out.append(low)
            return bytes(out)


def zigzag(value):
    return (value << 1) if value >= 0 else ((-value << 1) - 1)


class Compiler:
    def __init__(self, data_dir, output_base):
        self.root = data_dir.rstrip("/").encode()
        self.outputs = {self.root + b"/" + output_base.encode() + ext:
                        b"\x01" + ext for ext in (b".mif", b".mid")}
        self.paths = {}
        self.ops = bytearray()
        self.slots = {}  # the program's descriptor -> slot
        self.counts = {}
        self.bytes_written = 0
        self.bytes_read = 0

    def path_index(self, raw):
        """The index of a path of ours, or None for a file that is not."""
        if raw in self.outputs:
            key = self.outputs[raw]
        elif raw == self.root:
            key = b""
        elif raw.startswith(self.root + b"/"):
            key = raw[len(self.root) + 1:]
        else:
            return None
        return self.paths.setdefault(key, len(self.paths))

    def emit(self, name, *operands):
        self.counts[name] = self.counts.get(name, 0) + 1
        self.ops.append(OPCODES[name])
        for value in operands:
            if value < 0:
                raise ValueError(f"negative operand in {name}: {operands}")
            self.ops += varint(value)

    def line(self, text):
        write = WRITE.match(text)
        if write:
            fd, size, result = map(int, write.groups())
            self.write(fd, size, result)
            return
        if "<unfinished" in text or "resumed>" in text:
            raise ValueError(f"interleaved call, not supported: {text}")
        match = LINE.match(text)
        if not match:
            return  # signals, exit lines
        call, args, result = match.group(1), match.group(2), match.group(3)
        result = -1 if result == "?" else int(result)
        strings = [bytes.fromhex(s.replace("\\x", ""))
                   for s in HEX_STRING.findall(args)]
        fields = [f.strip() for f in
                  NOISE.sub("", HEX_STRING.sub("S", args)).split(",")]
        handler = getattr(self, "on_" + call, None)
        if handler:
            handler(fields, strings, result)

    def opened(self, path, flags, mode, result):
        index = self.path_index(path)
        if index is None:
            return
        slot = 0
        if result >= 0:
            slot = min(set(range(3, len(self.slots) + 4)) -
                       set(self.slots.values()))
            self.slots[result] = slot
        self.emit("open", index, flags, mode, slot + 1 if result >= 0 else 0)

    def on_openat(self, f, s, result):
        folder = number(f[0])
        if folder != AT_FDCWD:
            # A walk down from a folder of its own (the per-user settings
            # file's): the data set's paths are opened from the working
            # folder, so none of the data set's descriptors can be its start.
            if folder in self.slots:
                raise ValueError("openat relative to a data set's descriptor")
            return
        self.opened(s[0], number(f[2]), number(f[3]) if len(f) > 3 else 0,
                    result)

    def on_open(self, f, s, result):
        self.opened(s[0], number(f[1]), number(f[2]) if len(f) > 2 else 0,
                    result)

    def on_close(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("close", self.slots.pop(fd))

    def on_pread64(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("pread", self.slots[fd], number(f[2]), number(f[3]))
            self.bytes_read += max(result, 0)

    def on_read(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("read", self.slots[fd], number(f[2]))
            self.bytes_read += max(result, 0)

    def on_write(self, f, s, result):
        self.write(number(f[0]), number(f[2]), result)

    def write(self, fd, size, result):
        if fd in self.slots:
            self.emit("write", self.slots[fd], size)
            self.bytes_written += max(result, 0)
        elif fd in CONSOLE:
            self.counts["console write"] = \
                self.counts.get("console write", 0) + 1
            self.ops.append(OPCODES["write"])
            self.ops += varint(fd) + varint(size)

    def on_newfstatat(self, f, s, result):
        dirfd, flags = number(f[0]), number(f[-1])
        if dirfd == AT_FDCWD:
            index = self.path_index(s[0])
            if index is not None:
                self.emit("stat", index, flags)
        elif dirfd in self.slots and s[0] == b"":
            self.emit("fstat", self.slots[dirfd], flags)
        elif dirfd in self.slots:
            raise ValueError("newfstatat relative to a descriptor")

    def on_fstat(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("fstat", self.slots[fd], 0x1000)

    def on_lseek(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("lseek", self.slots[fd], zigzag(number(f[1])), number(f[2]))

    def on_fcntl(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("fcntl", self.slots[fd], number(f[1]),
                      number(f[2]) if len(f) > 2 else 0)

    def on_getdents64(self, f, s, result):
        fd = number(f[0])
        if fd in self.slots:
            self.emit("getdents", self.slots[fd], number(f[2]))

    def on_getcwd(self, f, s, result):
        # The converter asks for the current folder to resolve its paths.
        if result > 0 and s and s[0] == self.root:
            self.emit("getcwd", number(f[1]))

    def trace(self):
        out = bytearray(b"QVTRACE1")
        out += varint(len(self.paths))
        for path in sorted(self.paths, key=self.paths.get):
            out += varint(len(path)) + path
        return bytes(out + self.ops)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    log, data_dir, output_base, trace_out = argv[1:]
    compiler = Compiler(data_dir, output_base)
    lines = (sys.stdin if log == "-" else
             open(log, encoding="ascii", errors="replace"))
    with lines:
        for text in lines:
            compiler.line(text)
    with open(trace_out, "wb") as out:
        out.write(compiler.trace())
    with open(trace_out + ".json", "w") as summary:
        json.dump({"counts": compiler.counts,
                   "paths": len(compiler.paths),
                   "bytes_read": compiler.bytes_read,
                   "bytes_written": compiler.bytes_written},
                  summary, sort_keys=True)


if __name__ == "__main__":
    main(sys.argv)
