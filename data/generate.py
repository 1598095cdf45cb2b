#!/usr/bin/env python3
"""Writes the sample HEX files of this folder: box firmware, update-tool firmware,
boot program files and the map file. Run it from anywhere; output is deterministic.

The firmware images start with their version in three bytes (D, XX, YY of the box's
version text D.XX.YY), so the second line of each file (the first data record, after
the segment record) carries the version where the host reads it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def pseudo_bytes(seed, count):
    state = seed & 0xFFFFFFFF
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((state >> 16) & 0xFF)
    return bytes(out)


def ihex_record(rtype, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + data
    return ":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF)


def srec(kind, address, data):
    width = {0: 2, 1: 2, 2: 3, 3: 4, 7: 4, 8: 3, 9: 2}[kind]
    body = bytes([width + len(data) + 1]) + address.to_bytes(width, "big") + data
    return "S%d" % kind + body.hex().upper() + "%02X" % (~sum(body) & 0xFF)


def write_lines(name, lines):
    with open(os.path.join(HERE, name), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


def firmware(name, version, banner, seed):
    image = bytearray(pseudo_bytes(seed, 0x1000))
    image[0:3] = bytes.fromhex(version)
    text = banner.encode("ascii")
    image[0x10:0x10 + len(text)] = text
    lines = [ihex_record(2, 0, b"\x00\x00")]
    lines += [ihex_record(0, a, bytes(image[a:a + 16])) for a in range(0, len(image), 16)]
    lines.append(ihex_record(1, 0, b""))
    write_lines(name, lines)


def boot_image(label, seed):
    image = bytearray(pseudo_bytes(seed, 0x100))
    image[0:16] = label.ljust(16).encode("ascii")  # description bytes 0x800..0x80F
    return image


def main():
    for name, version, model, seed in [
            ("FirmWare/QTX1_S.HEX", "042810", "QTX-I S", 11),
            ("FirmWare/QTX1_P.HEX", "042010", "QTX-I P", 12),
            ("FirmWare/QTX1M_S.HEX", "04A810", "QTX-1M S", 13),
            ("FirmWare/QTX1M_P.HEX", "04A010", "QTX-1M P", 14),
            ("QTX.HEX", "042010", "QTX-I P", 12),
            ("QTX1024.HEX", "04A010", "QTX-1M P", 14)]:
        text = "%s firmware %s.%s.%s" % (model, version[1], version[2:4], version[4:6])
        firmware(name, version, text, seed)

    # Intel HEX boot program; the record holding the description bytes comes last, as
    # the linker emits it, so the host has to sort before sending.
    image = boot_image("KX2BT105 BOOT", 21)
    records = [ihex_record(0, 0x800 + a, bytes(image[a:a + 16])) for a in range(16, 0x100, 16)]
    write_lines("KX2BT105.UDP", [ihex_record(2, 0, b"\x00\x00")] + records
                + [ihex_record(0, 0x800, bytes(image[0:16])), ihex_record(1, 0, b"")])

    image = boot_image("KX5BT203 BOOT", 22)
    write_lines("KX5BT203.UDP", [srec(0, 0, b"KX5BT203")]
                + [srec(1, 0x800 + a, bytes(image[a:a + 16])) for a in range(0, 0x100, 16)]
                + [srec(9, 0, b"")])

    # Map file: S2 records addressed to the programmer RAM range of "Map Address".
    table = bytes((i * 7 + 3) & 0xFF for i in range(0x100))
    write_lines("KXF400.MAP", [srec(0, 0, b"KXF400 MAP")]
                + [srec(2, 0x40000 + a, table[a:a + 16]) for a in range(0, 0x100, 16)]
                + [srec(8, 0, b"")])


if __name__ == "__main__":
    main()
