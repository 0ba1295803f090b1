#!/usr/bin/env python3
"""A virtual pointer for a wlroots compositor (sway): real pointer input through the
compositor, as a mouse gives it, from commands on standard input, one a line:

    move X Y     the pointer jumps to X,Y of the output in one motion event
    press        the left button goes down
    release      the left button goes up
    quit

Each command is answered with "ok" once the compositor has handled it (a round trip
through wl_display.sync). It speaks the Wayland wire protocol itself (the
zwlr_virtual_pointer_v1 protocol, which wlrctl uses), since Debian 12 ships no tool that
does this.
    wlpointer.py WIDTH HEIGHT     (the output's size, for absolute motion)
"""
import os
import socket
import struct
import sys
import time

DISPLAY_ID = 1
BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        path = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        if not path.startswith("/"):
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("<II", obj, (size << 16) | opcode) + payload)

    def read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise SystemExit("wlpointer: the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack_from("<II", self.buffer)
        size, opcode = word >> 16, word & 0xFFFF
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        return obj, opcode, body

    def roundtrip(self, on_event=None):
        callback = self.new_id()
        self.send(DISPLAY_ID, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            obj, opcode, body = self.read_event()
            if obj == callback:
                return
            if obj == DISPLAY_ID and opcode == 0:  # wl_display.error
                raise SystemExit("wlpointer: protocol error " + repr(body))
            if on_event is not None:
                on_event(obj, opcode, body)


def string_arg(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    conn = Connection()
    registry = conn.new_id()
    conn.send(DISPLAY_ID, 1, struct.pack("<I", registry))  # wl_display.get_registry

    def on_global(obj, opcode, body):
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            conn.globals[interface] = name

    conn.roundtrip(on_global)
    for needed in ("wl_seat", "zwlr_virtual_pointer_manager_v1"):
        if needed not in conn.globals:
            raise SystemExit("wlpointer: the compositor offers no " + needed)

    def bind(interface, version):
        new = conn.new_id()
        conn.send(registry, 0, struct.pack("<I", conn.globals[interface]) + string_arg(interface)
                  + struct.pack("<II", version, new))
        return new

    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = conn.new_id()
    conn.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    conn.roundtrip()

    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            conn.send(pointer, 1, struct.pack("<IIIII", now(), int(words[1]), int(words[2]), width, height))
        elif words[0] in ("press", "release"):
            conn.send(pointer, 2, struct.pack("<III", now(), BTN_LEFT, 1 if words[0] == "press" else 0))
        elif words[0] == "quit":
            break
        else:
            raise SystemExit("wlpointer: unknown command " + words[0])
        conn.send(pointer, 4, struct.pack("<I", now()))  # frame
        conn.roundtrip()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
