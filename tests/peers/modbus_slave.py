#!/usr/bin/python3
"""A Modbus slave for the tests, served by pymodbus (Debian's python3-pymodbus 3.0).

Serves holding and input registers of one or more unit ids over RTU or ASCII on a serial device
(one end of a pty pair) or over TCP on a loopback port, and prints one line "READY <where>" on
standard output once it serves: the device path for a serial slave, the bound port for TCP (give
port 0 to let the system choose one).

The register map is JSON, keyed by unit id:
    {"1": {"holding": {"0": 10, "1": 20}, "input": [7, 8, 9]}, "2": {"holding": [1]}}
A kind is given as an object (register -> value) or a list (values from register 0). Each kind is
served from register 0 up to the highest register given; registers not given read 0, reads past
the end get exception 02, and a kind not given at all answers every read with exception 02. A unit
not in the map gets no reply.

Reply hooks, counted over all replies from 1, each option repeatable:
    --corrupt N       reply N goes out with a broken check (RTU CRC, ASCII LRC, TCP length field)
    --delay N:MS      reply N goes out MS milliseconds late (other replies are not held up)
    --late MS         every reply not given a --delay goes out MS milliseconds late

Start it with Debian's own interpreter (/usr/bin/python3): another python3 on PATH may not see
Debian's packages.
"""

import argparse
import asyncio
import json
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server.async_io import (
    ModbusConnectedRequestHandler,
    ModbusSerialServer,
    ModbusSingleRequestHandler,
    ModbusTcpServer,
)
from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer, ModbusSocketFramer

FRAMERS = {"rtu": ModbusRtuFramer, "ascii": ModbusAsciiFramer}


class ReplyHooks:
    """Decides per reply number whether it is sent broken, late or as it is."""

    def __init__(self, corrupt, delays, late):
        self.corrupt = set(corrupt)
        self.delays = dict(delays)
        self.late = late
        self.count = 0

    def next_reply(self):
        self.count += 1
        return self.count in self.corrupt, self.delays.get(self.count, self.late) / 1000.0


def break_check(packet, framer):
    """The packet with its check made wrong, so a master must reject it."""
    packet = bytearray(packet)
    if framer is ModbusRtuFramer:
        packet[-1] ^= 0xFF
    elif framer is ModbusAsciiFramer:
        # ":" ... LRC as two hex digits, CR LF: change the LRC's last digit.
        packet[-3] = ord("0") if packet[-3] != ord("0") else ord("1")
    else:
        length = int.from_bytes(packet[4:6], "big") + 1
        packet[4:6] = length.to_bytes(2, "big")
    return bytes(packet)


def hooked(handler_class, hooks):
    """A request handler class that applies the reply hooks to every reply it sends."""

    class HookedHandler(handler_class):
        def send(self, message, *addr, **kwargs):
            if not message.should_respond:
                return
            packet = self.framer.buildPacket(message)
            corrupt, delay = hooks.next_reply()
            if corrupt:
                packet = break_check(packet, self.server.framer)
            if delay > 0:
                asyncio.get_running_loop().call_later(delay, self.send_late, packet)
            else:
                self._send_(packet)

        def send_late(self, packet):
            if self.running:
                self._send_(packet)

    return HookedHandler


class NoRegisters(ModbusSequentialDataBlock):
    """A kind the unit does not have: every read of it is out of range."""

    def __init__(self):
        super().__init__(0, [0])

    def validate(self, address, count=1):
        return False


def registers_block(values):
    if isinstance(values, list):
        table = values
    else:
        table = {int(register): value for register, value in values.items()}
        size = max(table) + 1 if table else 0
        table = [table.get(register, 0) for register in range(size)]
    for value in table:
        if not 0 <= int(value) <= 0xFFFF:
            raise ValueError(f"register value out of range: {value}")
    if not table:
        return NoRegisters()
    return ModbusSequentialDataBlock(0, [int(value) for value in table])


def server_context(register_map):
    if not isinstance(register_map, dict) or not all(
        isinstance(kinds, dict) for kinds in register_map.values()
    ):
        raise ValueError("the register map is an object of units, each an object of kinds")
    slaves = {}
    for unit, kinds in register_map.items():
        unknown = set(kinds) - {"holding", "input"}
        if unknown:
            raise ValueError(f"unknown register kinds: {sorted(unknown)}")
        slaves[int(unit)] = ModbusSlaveContext(
            hr=registers_block(kinds.get("holding", [])),
            ir=registers_block(kinds.get("input", [])),
            zero_mode=True,
        )
    return ModbusServerContext(slaves=slaves, single=False)


def delay_option(text):
    reply, _, milliseconds = text.partition(":")
    return int(reply), int(milliseconds)


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--serial", metavar="DEVICE", help="serve on this serial device")
    where.add_argument("--tcp", metavar="PORT", type=int, help="serve on 127.0.0.1:PORT")
    parser.add_argument("--framer", choices=sorted(FRAMERS), default="rtu",
                        help="serial framing (default rtu)")
    registers = parser.add_mutually_exclusive_group(required=True)
    registers.add_argument("--map", help="register map as JSON text")
    registers.add_argument("--map-file", help="register map in a JSON file")
    parser.add_argument("--corrupt", metavar="N", type=int, action="append", default=[])
    parser.add_argument("--delay", metavar="N:MS", type=delay_option, action="append", default=[])
    parser.add_argument("--late", metavar="MS", type=int, default=0)
    return parser.parse_args()


async def serve_serial(arguments, context, hooks):
    framer = FRAMERS[arguments.framer]
    server = ModbusSerialServer(
        context,
        framer=framer,
        port=arguments.serial,
        baudrate=9600,
        bytesize=8,
        parity="N",
        stopbits=1,
        handler=hooked(ModbusSingleRequestHandler, hooks),
    )
    # pymodbus only logs at DEBUG when some opening errors happen, so check that it holds the port.
    await server.start()
    if server.transport is None or not server.transport.serial.is_open:
        raise OSError(f"cannot open {arguments.serial}")
    print(f"READY {arguments.serial}", flush=True)
    await server.serve_forever()


async def serve_tcp(arguments, context, hooks):
    server = ModbusTcpServer(
        context,
        framer=ModbusSocketFramer,
        address=("127.0.0.1", arguments.tcp),
        handler=hooked(ModbusConnectedRequestHandler, hooks),
        allow_reuse_address=True,
    )
    serving = asyncio.create_task(server.serve_forever())
    await asyncio.wait({serving, server.serving}, return_when=asyncio.FIRST_COMPLETED)
    if serving.done():
        serving.result()
        raise OSError("the TCP server stopped at once")
    port = server.server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)
    await serving


def main():
    # pymodbus logs every closed TCP connection as an error; our own failures are printed below.
    logging.basicConfig(level=logging.CRITICAL, stream=sys.stderr)
    arguments = parse_arguments()
    serve = serve_serial if arguments.serial else serve_tcp
    try:
        if arguments.map_file:
            with open(arguments.map_file, encoding="utf-8") as file:
                register_map = json.load(file)
        else:
            register_map = json.loads(arguments.map)
        context = server_context(register_map)
        hooks = ReplyHooks(arguments.corrupt, arguments.delay, arguments.late)
        asyncio.run(serve(arguments, context, hooks))
    except (OSError, ValueError) as error:
        print(f"modbus_slave: {error}", file=sys.stderr, flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
