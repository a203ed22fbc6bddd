#!/usr/bin/env python3
"""Writes the demo inbox, demo/netmail/*.msg: a few netmail messages in the
*.MSG layout (190-byte header, text with CR line ends, one NUL)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INBOX = os.path.join(HERE, "..", "demo", "netmail")

# attribute bits of the header word
PRIVATE, SENT, LOCAL = 0x0001, 0x0008, 0x0100


def fts_stamp(year, month, day, hour, minute, second):
    date = day | (month << 5) | ((year - 1980) << 9)
    time = (second // 2) | (minute << 5) | (hour << 11)
    return date | (time << 16)


def message(frm, to, subj, orig, dest, serial, body, attr=PRIVATE):
    """orig and dest are (zone, net, node, point)."""
    when = (2026, 12, 21, 9, 30, 14)
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    date_text = "%02d %s %02d  %02d:%02d:%02d" % (
        when[2], months[when[1] - 1], when[0] % 100, when[3], when[4], when[5])
    header = bytearray(190)

    def put_text(offset, width, text):
        raw = text.encode("ascii")[: width - 1]
        header[offset:offset + len(raw)] = raw

    put_text(0, 36, frm)
    put_text(36, 36, to)
    put_text(72, 72, subj)
    put_text(144, 20, date_text)
    struct.pack_into("<H", header, 166, dest[2])
    struct.pack_into("<H", header, 168, orig[2])
    struct.pack_into("<H", header, 172, orig[1])
    struct.pack_into("<H", header, 174, dest[1])
    struct.pack_into("<I", header, 176, fts_stamp(*when))
    struct.pack_into("<I", header, 180, fts_stamp(*when))
    struct.pack_into("<H", header, 186, attr)

    def addr3(a):
        return "%d:%d/%d" % a[:3]

    def addr(a):
        return addr3(a) + (".%d" % a[3] if a[3] else "")

    lines = ["\x01INTL %s %s" % (addr3(dest), addr3(orig))]
    if orig[3]:
        lines.append("\x01FMPT %d" % orig[3])
    if dest[3]:
        lines.append("\x01TOPT %d" % dest[3])
    lines.append("\x01MSGID: %s %08x" % (addr(orig), serial))
    lines += body
    text = "".join(line + "\r" for line in lines).encode("ascii")
    return bytes(header) + text + b"\0"


MESSAGES = [
    ("John Doe", "Sysop", "Hello from the other side",
     (2, 5030, 1, 0), (2, 5030, 7, 0), 0x6a1b0001,
     ["Hi! Just checking that netmail reaches you.", "", "--- John"]),
    ("AreaFix", "Alex Smith", "Your echo areas",
     (2, 5030, 7, 0), (2, 5030, 7, 3), 0x6a1b0002,
     ["+ RU.FIDONET.TODAY", "- NET5030.LOCAL"]),
    ("Bob Brown", "Mary Jones", "Weekly uptime report",
     (2, 5030, 12, 0), (2, 5030, 7, 0), 0x6a1b0003,
     ["Node 2:5030/12 was up 99.8% this week."]),
    ("Carol White", "Pete Point", "Meeting on Friday",
     (2, 5030, 7, 0), (2, 5020, 100, 1), 0x6a1b0004,
     ["See you at eight."]),
    ("Dave Green", "Private Person", "For your eyes only",
     (2, 5030, 7, 0), (2, 5020, 1, 0), 0x6a1b0005,
     ["Protected by NOT_TOUCH: nobody moves this one."]),
    ("Eve Black", "Nobody Known", "Lost mail",
     (2, 5030, 9, 0), (2, 5030, 7, 0), 0x6a1b0006,
     ["No rule selects this message; it stays in the inbox."]),
]

def main():
    os.makedirs(INBOX, exist_ok=True)
    for number, fields in enumerate(MESSAGES, start=1):
        with open(os.path.join(INBOX, "%d.msg" % number), "wb") as out:
            out.write(message(*fields))


if __name__ == "__main__":
    main()
