#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

The seeds are the module's documented request and reply frames and the texts
typed into the number fields, laid out in each target's input format (see the
comment at the top of each fuzz_*.cpp). Run it again after changing a format.
"""
import hashlib
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def frame(text):
    return bytes.fromhex(text)


def crc16_modbus(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def write(target, seeds):
    """Replaces the seeds written here before ("<name>-<10 hex digits>") and
    leaves the inputs that scripts/fuzz.sh merged in (named by their SHA-1)."""
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        if re.fullmatch(r"[0-9a-f]{40}", old.name) is None:
            old.unlink()
    for name, data in seeds:
        digest = hashlib.sha1(data).hexdigest()[:10]
        (folder / f"{name}-{digest}").write_bytes(data)


REQUESTS = [
    "01 03 00 1E 00 01 E4 0C",
    "00 03 00 1E 00 01 E5 DD",
    "01 03 00 28 00 06 45 C0",
    "01 03 02 A8 00 0C C5 97",
    "01 06 00 1F 00 05 78 0F",
    "00 06 02 F8 00 0A 88 55",
    "00 06 02 F8 FF F6 C9 E4",
]

# (reply kind position in the target's table, ticked, reply)
KINDS = ["rkNone", "rkInputType", "rkDeviceId", "rkOffset", "rkDeviceBaud", "rkStationAddr",
         "rkDeviceTemp", "rkCh1", "rkCh2", "rkCh3", "rkCh4", "rkAllChannels", "rkCh5", "rkCh6",
         "rkStopBits", "rkParity"]
REPLIES = [
    ("rkDeviceTemp", False, "01 03 02 00 FA 38 07"),
    ("rkDeviceTemp", False, "01 03 02 F8 00 FB 84"),
    ("rkDeviceTemp", False, "01 03 02 FF FB B8 37"),
    ("rkDeviceTemp", False, "01 03 02 7F FF D8 34"),
    ("rkDeviceTemp", False, "01 03 02 80 00 D9 84"),
    ("rkCh1", True, "01 03 04 00 00 09 E6 7D E9"),
    ("rkCh1", True, "01 03 04 FF FF FF FF FB A7"),
    ("rkCh1", True, "01 03 04 FF FF B0 00 8F D7"),
    ("rkAllChannels", False, "01 03 0C 00 FA 00 FB FF FB F8 00 00 00 01 2C D6 A1"),
    ("rkAllChannels", True, "01 03 18 00 00 09 C4 00 00 09 C5 FF FF FF FB FF FF B0 00 "
                            "00 00 00 00 00 00 75 30 6F 01"),
    ("rkDeviceId", False, "01 03 02 12 34 B5 33"),
    ("rkDeviceId", False, "01 03 02 FF FF B9 F4"),
    ("rkOffset", False, "01 03 02 FF F6 79 F2"),
    ("rkOffset", False, "01 03 02 00 05 78 47"),
    ("rkOffset", False, "01 03 02 00 00 B8 44"),
    ("rkStationAddr", False, "01 03 02 01 2C B8 09"),
    ("rkInputType", False, "01 03 02 00 10 B9 88"),
    ("rkInputType", False, "01 03 02 00 0B F9 83"),
    ("rkDeviceBaud", False, "01 03 02 00 08 B9 82"),
    ("rkStopBits", False, "01 03 02 00 03 F8 45"),
    ("rkDeviceTemp", False, "01 83 02 C0 F1"),
    ("rkStationAddr", False, "01 83 02 C0 F1"),
    ("rkAllChannels", False, "01 83 02 C0 F1"),
    ("rkNone", False, "01 06 00 1F 00 05 78 0F"),
    ("rkCh1", True, "01 03 02 00 FA 38 07"),
    ("rkCh1", False, "01 03 04 00 00 09 E6 7D E9"),
    ("rkParity", False, "01 03 02 00 01 79 84"),
    ("rkParity", False, "01 03 02 00 01 79 85"),
]

NUMBER_TEXTS = ["0", "1", "300", "-1", "256", "257", "70000", "-12.8", "12.7", "0.25", "0.75",
                "1.5", " 2147483647 ", "2147483647.5", "-2147483648.5", "-3276.8", "3276.7",
                "3276.75", "1.15", "abc", "", " ", "1e3", "1,5", "--1", "+7", "1.", ".5"]


def hex_text_seeds():
    seeds = [(f"request{i}", b"\x00" + t.encode()) for i, t in enumerate(REQUESTS)]
    seeds += [("reply", b"\x00" + b" 01 03 02 00 01 79 84 "),
              ("cases", b"\x00" + b"ae AE 0a 00 FF"),
              ("double-blank", b"\x00" + b"01  03"),
              ("too-big", b"\x00" + b"01 1FF"),
              ("comma", b"\x04" + b"01,03,00"),
              ("empty", b"\x00")]
    return seeds


def crc_seeds():
    seeds = [("check-value", struct.pack("<h", 9) + b"123456789")]
    seeds += [(f"request{i}", struct.pack("<h", 8) + frame(t)) for i, t in enumerate(REQUESTS)]
    seeds += [("reply", struct.pack("<h", 7) + frame("01 03 02 00 01 79 84")),
              ("two-bytes", struct.pack("<h", 2) + b"\xff\xff"),
              ("past-end", struct.pack("<h", 300) + frame("01 03 02 00 01 79 84")),
              ("negative", struct.pack("<h", -5) + frame("01 03"))]
    one = bytes([0x42])
    crc = crc16_modbus(one)
    seeds.append(("three-bytes", struct.pack("<h", 3) + one + struct.pack("<H", crc)))
    return seeds


def reply_run(kind, ticked, data, fix_crc=False):
    assert len(data) < 64
    flags = (len(data) << 2) | (1 if ticked else 0) | (2 if fix_crc else 0)
    return bytes([KINDS.index(kind), flags]) + data


def reply_decoder_seeds():
    seeds = []
    for i, (kind, ticked, text) in enumerate(REPLIES):
        data = frame(text)
        if data[-2:] != struct.pack("<H", crc16_modbus(data[:-2])) and not text.endswith("85"):
            raise SystemExit(f"bad CRC in seed {text}")
        seeds.append((f"{kind}-{i}", reply_run(kind, ticked, data)))
    # Runs one after the other, so the scratch values carry over.
    chain = b"".join(reply_run(k, t, frame(x)) for k, t, x in REPLIES)
    seeds.append(("all-in-turn", chain))
    # Short replies with the right CRC, for every kind and both box states.
    short = b"".join(reply_run(k, t, bytes([1, 3][:n]), fix_crc=True)
                     for k in KINDS for t in (False, True) for n in (1, 2))
    seeds.append(("short", short))
    return seeds


def channel_seeds():
    def start(tick):
        return struct.pack("<I", tick)

    def chunk(data):
        assert len(data) % 2 == 0 and len(data) < 64
        return bytes([(len(data) // 2) << 3]) + data

    def step(ms):
        return bytes([2, ms])

    take = bytes([5])
    reply = frame("01 03 02 00 FA 38 07 00")  # even length for the chunk op
    seeds = [
        ("one-reply", start(1000) + chunk(reply) + step(50) * 4 + take),
        ("exactly-100", start(0) + chunk(reply) + step(100) + step(1) + take),
        ("two-chunks", start(0) + chunk(reply[:4]) + step(50) + chunk(reply[4:]) + step(50) * 4 + take),
        ("wrap", start(0) + bytes([0x84, 0xF0]) + chunk(reply) + step(50) * 4 + take),
        ("wrap-start", start(0xFFFFFFC0) + chunk(reply) + step(50) * 4 + take),
        ("late-bytes", start(5) + chunk(reply) + step(50) * 3 + chunk(reply) + step(50) * 3 + take),
        ("close-open", start(5) + chunk(reply) + bytes([6]) + step(50) * 3 + bytes([6]) + take),
        ("send-between", start(5) + chunk(reply) + bytes([7]) + frame(REQUESTS[0]) + step(50) * 3 + take),
        ("fill", start(0) + (bytes([1]) + struct.pack("<H", 4095)) * 6 + step(10) * 30 + take),
        ("take-empty", start(0) + take + take),
        ("failed-open", start(0) + chunk(reply) + bytes([6, 6 | 1 << 3]) + step(50) * 3
         + bytes([6]) + step(50) * 3 + take),
        ("read-failure", start(0) + bytes([0x87]) + chunk(reply) + step(50) * 4 + take),
    ]
    return seeds


def number_seeds():
    return [(f"text{i}", b"\x00" + t.encode()) for i, t in enumerate(NUMBER_TEXTS)]


def cli_reply_seeds():
    """fuzz_cli_replies: station, flags, register, count or value, then the reply."""
    def with_crc(text):
        data = frame(text)
        return data + struct.pack("<H", crc16_modbus(data))

    def seed(station, flags, reg, value, reply):
        return bytes([station, flags]) + struct.pack(">HH", reg, value) + reply

    return [
        ("read-id", seed(1, 0, 0x0021, 0, with_crc("01 03 02 12 34"))),
        ("read-temps", seed(1, 0, 0x0028, 5, with_crc("01 03 0C 00 FD FF 49 F8 00 00 00 05 DC 00 07"))),
        ("read-0-from-7", seed(0, 0, 0x001E, 0, with_crc("07 03 02 00 07"))),
        ("read-250-exception-02", seed(250, 0, 0x02F8, 0, with_crc("FA 83 02"))),
        ("read-1-exception-7f", seed(1, 0, 0x0021, 0, with_crc("01 83 7F"))),
        ("read-wrong-crc", seed(1, 0, 0x0021, 0, frame("01 03 02 12 34 00 FF"))),
        ("read-fragment", seed(1, 0, 0x0021, 0, frame("01 03 02"))),
        ("read-other-station", seed(250, 0, 0x0021, 0, with_crc("FB 03 02 00 07"))),
        ("read-garbage", seed(1, 0, 0x0021, 0, frame("F3 E9 1C 00 FE"))),
        ("write-echo", seed(1, 1, 0x02F8, 10, with_crc("01 06 02 F8 00 0A"))),
        ("write-address-from-new", seed(7, 3, 0x001E, 9, with_crc("09 06 00 1E 00 09"))),
        ("write-0-address-from-7", seed(0, 3, 0x001E, 9, with_crc("07 06 00 1E 00 09"))),
        ("write-other-echo", seed(0, 1, 0x02F8, 10, with_crc("00 06 02 F8 00 0B"))),
        ("built-read-flip", seed(1, 4, 0x0028, 5, bytes([0x11, 0x00]) + bytes(range(12)))),
        ("built-write-exception", seed(0, 5, 0x001E, 9, bytes([0x05, 0x80, 0x02]))),
    ]


if __name__ == "__main__":
    write("fuzz_cli_replies", cli_reply_seeds())
    write("fuzz_hex_text", hex_text_seeds())
    write("fuzz_crc", crc_seeds())
    write("fuzz_reply_decoder", reply_decoder_seeds())
    write("fuzz_channel_gather", channel_seeds())
    write("fuzz_number_reading", number_seeds())
