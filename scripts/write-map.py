#!/usr/bin/python3
"""Writes the symbol map of a linked program beside it, in the linker-map layout the crash
report reads: after a header line starting "  Address" and one more line, one line per function,
" SSSS:OOOOOOOO name address f library:object". The section is 1 and the offset counts from the
program's load base (its lowest loaded segment), the way the crash report numbers addresses, so a
stripped copy of the same build still gets names.

usage: write-map.py PROGRAM MAPFILE"""
import os
import struct
import subprocess
import sys


def load_base(path):
    # The lowest virtual address of a PT_LOAD segment (0 for a position-independent program).
    with open(path, "rb") as f:
        header = f.read(64)
        if header[:4] != b"\x7fELF" or header[4] != 2:
            raise SystemExit("write-map: %s is not a 64-bit ELF file" % path)
        phoff, = struct.unpack_from("<Q", header, 32)
        phentsize, phnum = struct.unpack_from("<HH", header, 54)
        base = None
        for i in range(phnum):
            f.seek(phoff + i * phentsize)
            p_type, _flags, _offset, vaddr = struct.unpack("<IIQQ", f.read(24))
            if p_type == 1 and (base is None or vaddr < base):
                base = vaddr
        return base or 0


def main():
    program, mapfile = sys.argv[1], sys.argv[2]
    base = load_base(program)
    output = subprocess.run(["nm", "--defined-only", "--demangle", program], check=True, capture_output=True,
                            text=True).stdout
    module = os.path.basename(program)
    lines = []
    for line in output.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3 or parts[1] not in ("T", "t", "W", "w"):
            continue
        address = int(parts[0], 16)
        # One token per name: the parameter list goes, blanks become '_'.
        name = parts[2]
        if "(" in name and not name.startswith("("):
            name = name[:name.index("(")]
        name = name.replace(" ", "_") or "?"
        lines.append((address - base, name, address))
    lines.sort()
    temporary = mapfile + ".tmp"
    with open(temporary, "w") as f:
        f.write(" %s\n\n  Address         Publics by Value              Rva+Base       Lib:Object\n\n" % module)
        for offset, name, address in lines:
            f.write(" 0001:%08x       %-30s %016x f   %s:%s\n" % (offset & 0xFFFFFFFF, name, address, module, module))
        f.write("\n")
    os.replace(temporary, mapfile)


main()
