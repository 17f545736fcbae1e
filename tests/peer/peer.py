#!/usr/bin/env python3
"""A peer of our own, written from docs/protocol.md with the Python standard library alone: two
players join a dedicated server on 127.0.0.1, chat and ping, and player A then tries the forgeries
the server must refuse while player B watches what the server passes on.

    peer.py PORT        (exit status 0 when every check passed)
    peer.py PORT shop   (player A buys in the shop instead)
"""
import socket
import struct
import sys
import time

MAGIC, TRAILER = 0xDEADBEEF, 0xBADEABEE
CONNECT, RESPONSE, DATA, GUARANTEED, ACK, INFO_REQUEST, INFO = 0, 1, 2, 3, 4, 5, 6
HOST = "127.0.0.1"


def code(text):
    a, b, c, d = (ord(ch) for ch in text)
    return (a << 24) | (b << 16) | (c << 8) | d


def frame(kind, sequence, destination, payload=b""):
    head = struct.pack(">I", MAGIC) + struct.pack("<II", sequence, destination)
    head += struct.pack(">HH", sum(payload) & 0xFFFF, len(payload)) + bytes([kind, 0, 0, 0])
    return head + payload + struct.pack(">I", TRAILER)


def packets(data):
    """The whole, valid packets of a datagram: (kind, sequence, destination, payload)."""
    at = 0
    while at + 24 <= len(data):
        if struct.unpack_from(">I", data, at)[0] != MAGIC:
            at += 1
            continue
        sequence, destination = struct.unpack_from("<II", data, at + 4)
        checksum, length = struct.unpack_from(">HH", data, at + 12)
        end = at + 20 + length
        if end + 4 > len(data) or struct.unpack_from(">I", data, end)[0] != TRAILER:
            at += 1
            continue
        payload = data[at + 20:end]
        if sum(payload) & 0xFFFF == checksum:
            yield data[at + 16], sequence, destination, payload
        at = end + 4


def text(field, width):
    return field.encode()[:width - 1].ljust(width, b"\0")


class Peer:
    def __init__(self, port, name):
        self.server = (HOST, port)
        self.name = name
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((HOST, 0))
        self.socket.settimeout(0.05)
        self.id = -1
        self.out_sequence = 1      # guaranteed packets to the server
        self.message_sequence = 0  # non-guaranteed game messages
        self.pending = {}          # guaranteed packets not yet acknowledged
        self.seen = set()
        self.messages = []         # (code text, sender, body) in arrival order
        self.session = None

    def send(self, data):
        self.socket.sendto(data, self.server)

    def pump(self, seconds):
        end = time.time() + seconds
        last_resend = 0.0
        while time.time() < end:
            if time.time() - last_resend > 0.2:
                for data in self.pending.values():
                    self.send(data)
                last_resend = time.time()
            try:
                data, _ = self.socket.recvfrom(65536)
            except socket.timeout:
                continue
            for kind, sequence, destination, payload in packets(data):
                self.on_packet(kind, sequence, destination, payload)

    def on_packet(self, kind, sequence, destination, payload):
        if kind == INFO and len(payload) >= 2 + 204:
            self.session = payload[2:2 + 204]
        elif kind == RESPONSE and len(payload) >= 12:
            result, _, given = struct.unpack_from("<IIi", payload)
            self.id = given if result == 0 else -2
        elif kind == ACK:
            self.pending.pop(sequence, None)
        elif kind in (DATA, GUARANTEED):
            if kind == GUARANTEED:
                self.send(frame(ACK, sequence, destination, bytes(20)))
                if sequence in self.seen:
                    return
                self.seen.add(sequence)
            if len(payload) >= 16:
                sender = struct.unpack_from("<I", payload)[0]
                body = payload[8:]
                value = struct.unpack_from("<I", body)[0]
                name = "".join(chr((value >> s) & 0xFF) for s in (24, 16, 8, 0))
                self.messages.append((name, sender, body))

    def join(self):
        for _ in range(120):
            self.send(frame(INFO_REQUEST, 0, 0))
            self.pump(0.25)
            if self.session:
                break
        if not self.session:
            return False
        map_id = struct.unpack_from("<i", self.session, 76)[0]
        for _ in range(20):
            self.send(frame(CONNECT, 0, 0, struct.pack("<i", map_id) + bytes(16)))
            self.pump(0.25)
            if self.id != -1:
                break
        if self.id < 0:
            return False
        body = bytearray(224)
        struct.pack_into("<Iiii", body, 0, code("CRPL"), 0, self.id, -1)
        struct.pack_into("<i", body, 24, -1)
        for i in range(13):
            struct.pack_into("<i", body, 28 + 4 * i, -1)  # no weapons, no ammunition
        struct.pack_into("<fBBxxi", body, 132, 1.0, 0, 1, 500)
        body[144:208] = text(self.name, 64)
        self.reliable(bytes(body))
        self.pump(1.0)
        return True

    def game_message(self, body, claimed=None):
        sender = self.id if claimed is None else claimed
        return struct.pack("<II", sender & 0xFFFFFFFF, self.message_sequence) + body

    def reliable(self, body, claimed=None):
        data = frame(GUARANTEED, self.out_sequence, 0, self.game_message(body, claimed))
        self.pending[self.out_sequence] = data
        self.out_sequence += 1
        self.send(data)

    def plain(self, body):
        self.message_sequence += 1
        self.send(frame(DATA, 0, 0, self.game_message(body)))

    def got(self, name, since=0):
        return [(sender, body) for n, sender, body in self.messages[since:] if n == name]


def chat(text_, team=-1, announce=0):
    return struct.pack("<II", code("CHAT"), 0) + text(text_, 256) + struct.pack("<iB3x", team, announce)


def chat_text(body):
    return body[8:264].split(b"\0")[0].decode(errors="replace")


def main(argv):
    port = int(argv[1])
    checks = []

    def check(name, ok):
        checks.append(ok)
        print("%s: %s" % ("ok" if ok else "FAILED", name))

    a, b = Peer(port, "Anna"), Peer(port, "Bert")
    check("A joins", a.join())
    check("B joins", b.join())
    if a.id < 0 or b.id < 0:
        print("peer: %d passed, %d failed" % (checks.count(True), checks.count(False)))
        return 1
    check("the ids differ", a.id != b.id and a.id > 0 and b.id > 0)

    def settle(seconds=1.0):
        end = time.time() + seconds
        while time.time() < end:
            a.pump(0.05)
            b.pump(0.05)

    settle()
    mark = len(b.messages)
    a.reliable(chat("Anna: hello\n"))
    settle()
    check("B reads A's chat line", any(chat_text(body) == "Anna: hello\n" for _, body in b.got("CHAT", mark)))

    mark = len(a.messages)
    a.plain(struct.pack("<II", code("PING"), 4321))
    settle()
    check("A's ping is answered", any(struct.unpack_from("<i", body, 4)[0] == 4321 for _, body in a.got("PONG", mark)))

    # A line that claims the server's id, another name and the announcement flag.
    mark = len(b.messages)
    a.reliable(chat("Admin: the server restarts\n", announce=1), claimed=0)
    settle()
    lines = [body for _, body in b.got("CHAT", mark)]
    check("a forged chat line is rebuilt from its sender",
          any(chat_text(body) == "Anna: Admin: the server restarts\n" and body[268] == 0 for body in lines) and
          not any(chat_text(body).startswith("Admin") for body in lines))

    # "B killed me": B would be paid for it.
    mark = len(b.messages)
    a.reliable(struct.pack("<IIiiiiiB3x", code("KILL"), 0, b.id, a.id, 12, 0, 3, 0))
    settle()
    kills = [struct.unpack_from("<ii", body, 8) for _, body in b.got("KILL", mark)]
    check("a kill naming another killer becomes A's suicide", kills != [] and all(k == (a.id, a.id) for k in kills))

    mark = len(b.messages)
    damage = struct.pack("<IIfiiii", code("DAMG"), 0, 5.0, 16, 0, b.id, a.id).ljust(72, b"\0")
    a.reliable(damage)
    settle()
    check("damage to another player is refused", b.got("DAMG", mark) == [])

    mark = len(b.messages)
    a.reliable(struct.pack("<IIiiii", code("ACTI"), 0, 14, 1, 1, 0))
    settle()
    check("a server activation from a client is refused", b.got("ACTI", mark) == [])

    mark = len(b.messages)
    a.reliable(struct.pack("<IIH", code("GMIM"), 0, 1) + struct.pack("<HHH", 0x7777, 0, 1))
    settle(3.5)
    tables = [body for _, body in b.got("GMIM", mark)]
    check("a client's item table is never passed on", all(struct.pack("<H", 0x7777) not in body[10:16] for body in tables))

    mark = len(b.messages)
    drop = bytearray(72)
    struct.pack_into("<II", drop, 0, code("RQDR"), 0)
    struct.pack_into("<i", drop, 48, 5)
    struct.pack_into("<i", drop, 68, a.id)
    a.reliable(bytes(drop))
    settle()
    check("a drop of a weapon not held is refused", b.got("DROP", mark) == [])

    print("peer: %d passed, %d failed" % (checks.count(True), checks.count(False)))
    return 0 if all(checks) else 1


def buy_request(peer, item):
    """A buy request (LIST command 9, the item id at +16, no lines): 48 bytes."""
    body = struct.pack("<IIiiii", code("LIST"), 0, peer.id, 9, item, 0)
    return body + bytes(48 - len(body))


def account_updates(peer, since=0):
    """The account updates (LIST command 10) the server sent: (money at +20, text at +56)."""
    updates = []
    for _, body in peer.got("LIST", since):
        if len(body) >= 96 and struct.unpack_from("<i", body, 12)[0] == 10:
            updates.append((struct.unpack_from("<i", body, 20)[0], body[56:96].split(b"\0")[0].decode()))
    return updates


def equipment(peer, since=0):
    """The EQUI messages: (class at +8, item at +12, amount at +16, player at +20)."""
    return [(body[8],) + struct.unpack_from("<iii", body, 12) for _, body in peer.got("EQUI", since) if len(body) >= 24]


def shop_main(argv):
    """Player A buys the pistol (shop item 1, $200) and the rifle it cannot afford after it, and
    asks for an item the shop does not have; player B sees what A got."""
    port = int(argv[1])
    checks = []

    def check(name, ok):
        checks.append(ok)
        print("%s: %s" % ("ok" if ok else "FAILED", name))

    a, b = Peer(port, "Anna"), Peer(port, "Bert")
    check("A and B join", a.join() and b.join())

    def settle(seconds=1.0):
        end = time.time() + seconds
        while time.time() < end:
            a.pump(0.05)
            b.pump(0.05)

    if a.id > 0 and b.id > 0:
        settle()
        before = account_updates(a)
        money = before[-1][0] if before else 1000
        mark_a, mark_b = len(a.messages), len(b.messages)
        a.reliable(buy_request(a, 1))
        settle(1.5)
        check("the pistol is bought and debited", account_updates(a, mark_a)[-1:] == [(money - 200, "BOUGHT")])
        check("B sees A's new pistol", (0, 1, 10000, a.id) in equipment(b, mark_b))
        mark_a, mark_b = len(a.messages), len(b.messages)
        a.reliable(buy_request(a, 2))
        settle(1.5)
        check("the rifle is refused and nothing is debited",
              account_updates(a, mark_a)[-1:] == [(money - 200, "TOO EXPENSIVE OR INCOMPATIBLE")])
        mark_a = len(a.messages)
        a.reliable(buy_request(a, 99))
        settle(1.5)
        check("an item the shop does not have", account_updates(a, mark_a)[-1:] == [(money - 200, "ITEM NOT FOUND")])
        check("nothing more was handed out", equipment(b, mark_b) == [])
    print("peer: %d passed, %d failed" % (checks.count(True), checks.count(False)))
    return 0 if checks and all(checks) else 1


if __name__ == "__main__":
    sys.exit(shop_main(sys.argv) if sys.argv[2:] == ["shop"] else main(sys.argv))
