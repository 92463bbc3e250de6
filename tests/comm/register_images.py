#!/usr/bin/python3
"""Register images of numbers, encoded by pymodbus, for the decoder cross-check.

Each input line: <kind> <byteorder> <wordorder> <value>, kind one of word int dword dint real,
the orders "big" or "little" as pymodbus' payload builder takes them. Each output line: the
encoded register bytes in hex, in wire order.
"""

import sys

from pymodbus.constants import Endian
from pymodbus.payload import BinaryPayloadBuilder

ADDERS = {
    "word": "add_16bit_uint",
    "int": "add_16bit_int",
    "dword": "add_32bit_uint",
    "dint": "add_32bit_int",
    "real": "add_32bit_float",
}
ENDIAN = {"big": Endian.Big, "little": Endian.Little}

for line in sys.stdin:
    kind, byteorder, wordorder, text = line.split()
    builder = BinaryPayloadBuilder(byteorder=ENDIAN[byteorder], wordorder=ENDIAN[wordorder])
    getattr(builder, ADDERS[kind])(float(text) if kind == "real" else int(text))
    print(builder.to_string().hex())
