#!/usr/bin/env python3
"""A picture of KWin's screen through KWin's own screenshot interface (ScreenShot2 over the
session D-Bus), at the screen's full resolution, written as a PPM file:

    kwinshot.py OUT.ppm [X Y WIDTH HEIGHT]     (an area in logical pixels; the whole screen
                                                 at 0,0 1280x800 unless given)

KWin writes the picture's raw pixels into a pipe and answers their format (a QImage format:
4 or 5 is 32-bit xRGB/ARGB, 6 premultiplied ARGB).
"""
import os
import sys
import threading

import dbus

RGB32, ARGB32, ARGB32_PREMULTIPLIED = 4, 5, 6


def read_all(fd, into):
    with os.fdopen(fd, "rb") as pipe:
        into.append(pipe.read())


def main():
    out = sys.argv[1]
    x, y, w, h = (int(v) for v in sys.argv[2:6]) if len(sys.argv) >= 6 else (0, 0, 1280, 800)
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    chunks = []
    reader = threading.Thread(target=read_all, args=(read_end, chunks))
    reader.start()
    options = {"native-resolution": dbus.Boolean(True), "include-cursor": dbus.Boolean(False)}
    result = shot.CaptureArea(x, y, dbus.UInt32(w), dbus.UInt32(h), options, dbus.types.UnixFd(write_end))
    os.close(write_end)
    reader.join()
    data = chunks[0]
    width, height, stride, fmt = (int(result[k]) for k in ("width", "height", "stride", "format"))
    if fmt not in (RGB32, ARGB32, ARGB32_PREMULTIPLIED) or len(data) < stride * height:
        raise SystemExit("kwinshot: an unexpected picture: format %d, %d bytes for %dx%d" % (fmt, len(data), width, height))
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[row * stride:row * stride + width * 4]
        # little-endian 0xAARRGGBB: bytes B G R A
        rgb[row * width * 3:(row + 1) * width * 3:3] = line[2::4]
        rgb[row * width * 3 + 1:(row + 1) * width * 3:3] = line[1::4]
        rgb[row * width * 3 + 2:(row + 1) * width * 3:3] = line[0::4]
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)
    print("%d %d" % (width, height))


if __name__ == "__main__":
    main()
