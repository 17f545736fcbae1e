#!/usr/bin/env python3
"""A peer of our own, written from docs/protocol.md with the Python standard library alone.

    peer.py PORT --spawn AREA:X,Y --spawn AREA:X,Y [--log FILE] [--round SECONDS] [--seeds DIR]
    peer.py PORT --cheat --spawn ... [--closed AREA] [--log FILE] [--seeds DIR]
    peer.py PORT --hunt NAME --spawn ... --spawn ... [--round SECONDS]
    peer.py PORT shop   (two players: one buys in the shop, the other sees what he got)
    peer.py PORT --spawn ... --door TASK:X,Y --locked-door TASK:X,Y [--log FILE]
    peer.py PORT --spawn ... --pane=X,Y,Z [--log FILE]

Without --cheat three players join a dedicated server on 127.0.0.1, take a team each (SETT),
chat and ping, spawn (RQSW), move (HNUP at their bandwidth's rate), decode the others (HNUP and
ZNUP), ask to buy (LIST kind 9), report a death (KILL) and compare their kills and deaths with
the server's statistics (STAT); with --round they follow the objectives and scores (OBJT, TSCR)
to the round's end and the map's restart, and play on.

With --hunt one player joins beside players of the game's window, takes the other team, buys a
pistol and shoots the player of that name until he falls, then follows the round to its end and
prints the server's scoreboard (STAT) and team scores (TSCR).

With --cheat, player A sends each forbidden action of the audit, one row at a time, while B and C
watch what the server passes on. For every row: the server's log (--log) names the refusal, no
other player sees an effect, and the money, inventory, score and position the server holds stay
as they were.

With --door, player A uses the map's two doors through the server while B watches: a plain door
from afar (refused), then from where --door says to stand (B hears the activation and sees the
door open in the game-item table), and a locked door whose lock A claims to have picked at once
(refused) and then after the lock's time (B sees it unlocked and open).

With --pane, player A shoots the map's window pane through the server while B watches the
game-item table: a shot from away from A's body is refused and the pane stays whole; A's shots
from in front of it break it in B's table, and C, joining afterwards, finds it broken.

--spawn gives a spawn area's level task id and the centre of its spawn points in metres, the
first for team 0 and the second for team 1; --closed an area of team 0 that the first stage keeps
closed. --seeds writes every body the peer sends into DIR (a fuzzing corpus). The exit status is 0
when every check passed; rows that wait for a part not built yet are reported as skipped.
"""
import argparse
import math
import os
import socket
import struct
import sys
import time

MAGIC, TRAILER = 0xDEADBEEF, 0xBADEABEE
CONNECT, RESPONSE, DATA, GUARANTEED, ACK, INFO_REQUEST, INFO = 0, 1, 2, 3, 4, 5, 6
HOST = "127.0.0.1"
SESSION_SIZE = 204
CM_PER_METRE = 100
NEAR_INTERVAL = 0.070  # the near update interval of bandwidth 300
LIST_TEXT, LIST_BUY, LIST_ACCOUNT, LIST_EVAL, LIST_ANSWER = 2, 9, 10, 11, 12
KNIFE, PISTOL, RIFLE = 0, 1, 2  # weapon ids; the shop sells the pistol as item 1
TEAM_SKINS = {0: "holst1_1", 1: "resg1_1"}  # a joining player's model by his team
PISTOL_ROUNDS = 9               # the shop's item of 9 mm rounds (the weapons' items, then the rounds')
UNKNOWN_WEAPON = 99             # within the weapon table's range, naming no weapon
NO_STATE = 255                  # the entry's movement or weapon state byte: none
WALK_STATE = 11                 # the body state of a forward walk
BOMB_AREA = 353                 # the map's bomb area (level task id), open from the third stage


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


def cstring(data):
    return data.split(b"\0")[0].decode(errors="replace")


# ---- bodies -----------------------------------------------------------------------------------
def head(name, time_ms=0):
    return struct.pack("<Ii", code(name), time_ms)


def chat(line, team=-1, announce=0):
    return head("CHAT") + text(line, 256) + struct.pack("<iB3x", team, announce)


def settings(pid, team, model=0, face=1, name=""):
    return head("SETT") + struct.pack("<iiii", pid, team, model, face) + text(name, 64)


def pair(name, pid, value):
    return head(name) + struct.pack("<ii", pid, value)


def create_player(pid, name, weapons=None, ammo=None, bandwidth=300):
    """A joining CRPL: dead, unarmed, no team asked for; or claiming the weapons and ammunition given."""
    body = bytearray(224)
    struct.pack_into("<Iiii", body, 0, code("CRPL"), 0, pid, -1)
    armed = weapons is not None
    weapons = weapons or [-1] * 13
    ammo = ammo or [0] * 13
    struct.pack_into("<i", body, 24, weapons[0])
    for i in range(13):
        struct.pack_into("<i", body, 28 + 4 * i, weapons[i])
        struct.pack_into("<i", body, 80 + 4 * i, ammo[i])
    struct.pack_into("<fBBxxi", body, 132, 1.0, 0 if armed else 1, 1, bandwidth)
    body[144:208] = text(name, 64)
    return bytes(body)


def human_entry(pid, position_cm, in_game=1, move_state=NO_STATE):
    """The 32-byte human entry: id, position in hundredths of a metre, still velocity and rates,
    the movement state (a body state id, NO_STATE none)."""
    entry = bytearray(32)
    entry[0] = pid
    struct.pack_into("<iii", entry, 4, *position_cm)
    entry[16:19] = bytes([127, 127, 127])
    struct.pack_into("<HH", entry, 20, 0x7FFF, 0x7FFF)
    entry[24:29] = bytes([127, 127, move_state, 255, in_game])
    return bytes(entry)


def update(entries):
    return head("HNUP") + bytes([len(entries), 0, 0, 0]) + b"".join(entries) + bytes(4)


def list_message(kind, requester=0, answerer=0, lines=()):
    """A LIST: 8 sender, 12 kind, 16 requester, 20 answerer, 24 redirect, 26 console address, 44 count,
    48 lines of index and text[40] (the text at +8)."""
    body = bytearray(48)
    struct.pack_into("<Iiiiii", body, 0, code("LIST"), 0, 0, kind, requester, answerer)
    struct.pack_into("<i", body, 44, len(lines))
    for index, line in lines:
        body += struct.pack("<i4x", index) + text(line, 40)
    return bytes(body)


def radio_says(peer, since=0):
    """The radio messages the server passed on to the peer: the "RadioCom_Say(...)" evaluation requests."""
    return [cstring(body[56:96]) for _, body in peer.got("LIST", since)
            if len(body) >= 96 and struct.unpack_from("<i", body, 12)[0] == LIST_EVAL
            and cstring(body[56:96]).startswith("RadioCom_Say")]


def damage(amount, victim, attacker, zone=16, kind=0):
    return (head("DAMG") + struct.pack("<fiiii", amount, zone, kind, victim, attacker)).ljust(72, b"\0")


def kill(killer, victim, zone=12, how=0, weapon=3):
    return head("KILL") + struct.pack("<iiiiiB3x", killer, victim, zone, how, weapon, 0)


def bomb(pid, area, name, position_m, defuse=0):
    body = bytearray(136)
    struct.pack_into("<Iiiii", body, 0, code("BOMB"), 0, pid, area, defuse)
    body[20:56] = text(name, 36)
    struct.pack_into("<ddd", body, 56, *(v * 4096.0 for v in position_m))
    return bytes(body)


def weapon_fire(pid, weapon, origin_cm, angles=(0.0, 0.0, 0.0)):
    body = head("WSFR") + struct.pack("<iiB3x", pid, 0, 1)
    body += struct.pack("<BBBB", weapon, 0, 1, 0) + struct.pack("<iii", *origin_cm) + struct.pack("<fff", *angles)
    return body


def aim(origin_cm, target_cm):
    """The Euler angles (radians) of a shot from origin to target: its direction is the second
    column of the rotation Rz(gamma) Ry(beta) Rx(alpha), with beta 0."""
    dx, dy, dz = (t - o for t, o in zip(target_cm, origin_cm))
    return (math.atan2(dz, math.hypot(dx, dy)), 0.0, math.atan2(-dx, dy))


def request_pickup(item, pid):
    return head("RQPU") + struct.pack("<iii", item, 0, pid)


def decode_update(body):
    """(id, (x, y, z)) of each entry of a HNUP or ZNUP body, in hundredths of a metre; [] when the
    body does not hold what its count says."""
    name = body[:4][::-1].decode(errors="replace")
    count = body[8]
    if name == "HNUP":
        if len(body) != 16 + 32 * count:
            return []
        return [(body[12 + 32 * i], struct.unpack_from("<iii", body, 16 + 32 * i)) for i in range(count)]
    widths = body[9:12]
    minimum = struct.unpack_from("<iii", body, 12)
    start = 28 + 14 * count
    bits = count * sum(widths)
    if count < 2 or len(body) != start + (bits + 7) // 8:
        return []
    stream = int.from_bytes(body[start:], "little")
    at, result = 0, []
    for i in range(count):
        position = []
        for axis in range(3):
            offset = (stream >> at) & ((1 << widths[axis]) - 1)
            at += widths[axis]
            position.append((minimum[axis] + offset + 2 ** 31) % 2 ** 32 - 2 ** 31)
        result.append((body[24 + 14 * i], tuple(position)))
    return result


def decode_stats(body):
    count = struct.unpack_from("<i", body, 8)[0]
    result = {}
    for i in range(count):
        at = 12 + 72 * i
        pid = struct.unpack_from("<i", body, at)[0]
        result[pid] = struct.unpack_from("<iii", body, at + 60)  # kills, deaths, objectives
    return result


def decode_items(body):
    """The records of a GMIM body: (item id, data size, task type id, data)."""
    count = struct.unpack_from("<H", body, 8)[0] & 0x3FFF
    at, records = 10, []
    for _ in range(count):
        if at + 6 > len(body):
            break
        item, size, kind = struct.unpack_from("<HHH", body, at)
        if at + 6 + size > len(body):
            break
        records.append((item, size, kind, body[at + 6:at + 6 + size]))
        at += 6 + size
    return records


class Peer:
    seeds = None  # a folder the sent bodies go to
    seed_count = 0

    def __init__(self, port, name):
        self.server = (HOST, port)
        self.name = name
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((HOST, 0))
        self.socket.settimeout(0.01)
        self.id = -1
        self.team = -1
        self.out_sequence = 1      # guaranteed packets to the server
        self.message_sequence = 0  # non-guaranteed game messages
        self.pending = {}          # guaranteed packets not yet acknowledged
        self.seen = set()
        self.messages = []         # (code text, sender, body) in arrival order
        self.session = None
        self.positions = {}        # the others' positions as the server sends them
        self.stats = {}            # the server's kills, deaths and objectives by id
        self.money = None
        self.last_resend = 0.0

    def send(self, data):
        self.socket.sendto(data, self.server)

    def pump(self, seconds):
        end = time.time() + seconds
        while True:
            if time.time() - self.last_resend > 0.2:
                for data in self.pending.values():
                    self.send(data)
                self.last_resend = time.time()
            try:
                data, _ = self.socket.recvfrom(65536)
                for kind, sequence, destination, payload in packets(data):
                    self.on_packet(kind, sequence, destination, payload)
            except socket.timeout:
                pass
            if time.time() >= end:
                break

    def on_packet(self, kind, sequence, destination, payload):
        if kind == INFO and len(payload) >= 2 + SESSION_SIZE:
            self.session = payload[2:2 + SESSION_SIZE]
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
                self.on_message(struct.unpack_from("<I", payload)[0], payload[8:])

    def on_message(self, sender, body):
        name = body[:4][::-1].decode(errors="replace")
        self.messages.append((name, sender, body))
        if name in ("HNUP", "ZNUP"):
            for pid, position in decode_update(body):
                self.positions[pid] = position
        elif name == "STAT":
            self.stats.update(decode_stats(body))
        elif name == "SETT" and len(body) == 88 and struct.unpack_from("<i", body, 8)[0] == self.id:
            self.team = struct.unpack_from("<i", body, 12)[0]
        elif name == "LIST" and len(body) >= 48 and struct.unpack_from("<i", body, 12)[0] == LIST_ACCOUNT:
            self.money = struct.unpack_from("<i", body, 20)[0]

    def join(self, weapons=None, ammo=None):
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
        self.reliable(create_player(self.id, self.name, weapons, ammo))
        self.pump(0.5)
        return True

    def leave(self):
        self.reliable(pair("DEPL", self.id, 1))
        self.pump(0.3)

    def game_message(self, body, claimed=None):
        if Peer.seeds:
            Peer.seed_count += 1
            with open(os.path.join(Peer.seeds, "%s_%03d" % (body[:4][::-1].decode(errors="replace"),
                                                            Peer.seed_count)), "wb") as handle:
                handle.write(body)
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


class Session:
    """The peers of one run and the server's log."""

    def __init__(self, port, log):
        self.port, self.log = port, log
        self.peers = []
        self.results = []  # "ok", "FAILED" or "SKIPPED"

    def add(self, name, **join):
        peer = Peer(self.port, name)
        ok = peer.join(**join)
        self.check("%s joins" % name, ok)
        if ok:
            self.peers.append(peer)
        return peer if ok else None

    def settle(self, seconds=0.6, until=None):
        end = time.time() + seconds
        while time.time() < end:
            for peer in self.peers:
                peer.pump(0.01)
            if until and until():
                return True
        return bool(until and until())

    def check(self, name, ok, why=""):
        self.results.append("ok" if ok else "FAILED")
        print("%s: %s%s" % ("ok" if ok else "FAILED", name, "" if ok or not why else " (%s)" % why))
        sys.stdout.flush()
        return ok

    def skip(self, name, why):
        self.results.append("SKIPPED")
        print("SKIPPED: %s: %s" % (name, why))
        sys.stdout.flush()

    def log_mark(self):
        if not self.log or not os.path.exists(self.log):
            return 0
        return os.path.getsize(self.log)

    def log_since(self, mark):
        if not self.log or not os.path.exists(self.log):
            return ""
        with open(self.log, "rb") as handle:
            handle.seek(mark)
            return handle.read().decode(errors="replace")

    def wait_log(self, mark, words, seconds=3.0):
        """True once a line after the mark holds every word."""
        end = time.time() + seconds
        while True:
            for line in self.log_since(mark).splitlines():
                if all(word in line for word in words):
                    return True
            if time.time() >= end:
                return False
            self.settle(0.1)

    def summary(self):
        print("peer: %d passed, %d failed, %d skipped" % (
            self.results.count("ok"), self.results.count("FAILED"), self.results.count("SKIPPED")))
        return 0 if "FAILED" not in self.results else 1


def walk(session, peer, start_cm, step_cm, steps):
    """The peer's own entry at its bandwidth's rate, one step further each time; the last position."""
    x, y, z = start_cm
    for i in range(steps):
        position = (x + step_cm[0] * i, y + step_cm[1] * i, z + step_cm[2] * i)
        peer.plain(update([human_entry(peer.id, position, move_state=WALK_STATE)]))
        session.settle(NEAR_INTERVAL)
    return position


def walk_to(session, peer, start_cm, target_cm, step_cm=100):
    """The peer's own entries from start to target, at most step_cm apart at its bandwidth's rate
    (a fast run, within what a body may move), then standing there a moment; the target."""
    steps = max(1, int(math.ceil(math.dist(start_cm, target_cm) / step_cm)))
    for i in range(1, steps + 1):
        position = tuple(int(round(s + (t - s) * i / steps)) for s, t in zip(start_cm, target_cm))
        peer.plain(update([human_entry(peer.id, position, move_state=WALK_STATE)]))
        session.settle(NEAR_INTERVAL)
    for _ in range(8):
        peer.plain(update([human_entry(peer.id, tuple(target_cm))]))
        session.settle(NEAR_INTERVAL)
    return tuple(target_cm)


def bought(peer, since):
    return any(text == "BOUGHT" for _, text in account_updates(peer, since))


def near(a, b, cm):
    return a is not None and b is not None and sum((p - q) ** 2 for p, q in zip(a, b)) <= cm * cm


def take_team_and_spawn(session, peer, team, areas):
    peer.reliable(settings(peer.id, team, name=peer.name))
    session.settle(0.3)
    peer.team = team
    mark = len(peer.messages)
    peer.reliable(pair("RQSW", peer.id, areas[team][0]))
    return session.settle(3.0, lambda: any(struct.unpack_from("<i", body, 8)[0] == peer.id
                                           for _, body in peer.got("SPWN", mark)))


def spawn_point(areas, team):
    x, y = areas[team][1]
    return (int(x * CM_PER_METRE), int(y * CM_PER_METRE), 0)


# ---- play -------------------------------------------------------------------------------------
# Where the map's rifle pickup is to lie, on the open ground north of the attackers' first area
# (centimetres, on the map's level floor round the tower), and where Bert stands to be shot, 9 m
# east of it, outside every spawn area.
RIFLE_AT_CM = (-300, -3300, 0)
BERT_TARGET_CM = (600, -3400, 0)


def play(session, args):
    a, b, c = session.add("Anna"), session.add("Bert"), session.add("Cleo")
    if not (a and b and c):
        return
    session.check("the ids differ", len({a.id, b.id, c.id}) == 3 and min(a.id, b.id, c.id) > 0)
    session.settle()
    # Each player comes in wearing his team's first skin with face 1, a model every machine has.
    created = [struct.unpack_from("<ii", body, 8) + (cstring(body[208:224]),) for _, body in c.got("CRPL")]
    session.check("every joining player wears his team's skin (CRPL)",
                  bool(created) and all(model == TEAM_SKINS.get(team) for _, team, model in created), str(created))

    # Teams: Anna and Cleo on team 0, Bert on team 1; the others hear of it.
    mark = len(b.messages)
    session.check("Anna spawns in her team's area", take_team_and_spawn(session, a, 0, args.areas))
    session.check("Bert spawns in his team's area", take_team_and_spawn(session, b, 1, args.areas))
    session.check("Cleo spawns in her team's area", take_team_and_spawn(session, c, 0, args.areas))
    session.check("Bert hears Anna's team", any(struct.unpack_from("<ii", body, 8) == (a.id, 0)
                                                for _, body in b.got("SETT", mark)))

    mark = len(b.messages)
    a.reliable(chat("Anna: hello\n"))
    a.reliable(chat("our team only\n", team=0))
    session.settle(1.0)
    lines = [cstring(body[8:264]) for _, body in b.got("CHAT", mark)]
    session.check("Bert reads Anna's chat line", "Anna: hello\n" in lines)
    session.check("a team line stays in its team", not any("our team only" in line for line in lines))
    session.check("Cleo reads the team line", any(cstring(body[8:264]) == "Anna: our team only\n"
                                                   for _, body in c.got("CHAT")))

    mark = len(a.messages)
    a.plain(struct.pack("<II", code("PING"), 4321))
    session.settle(1.0)
    session.check("Anna's ping is answered",
                  any(struct.unpack_from("<i", body, 4)[0] == 4321 for _, body in a.got("PONG", mark)))

    # Everyone moves at the rate of its bandwidth; each decodes the others from the server.
    starts = {p: spawn_point(args.areas, p.team) for p in (a, b, c)}
    last = {}
    for i in range(30):
        for p in (a, b, c):
            x, y, z = starts[p]
            last[p] = (x + 5 * i, y + 3 * i, z)  # about 0.8 m/s
            p.plain(update([human_entry(p.id, last[p], move_state=WALK_STATE)]))
        session.settle(NEAR_INTERVAL)
    for _ in range(15):  # standing still
        for p in (a, b, c):
            p.plain(update([human_entry(p.id, last[p])]))
        session.settle(NEAR_INTERVAL)
    session.check("Bert sees Anna where she is (0.5 m)", near(b.positions.get(a.id), last[a], 50),
                  "%s against %s" % (b.positions.get(a.id), last[a]))
    session.check("Anna sees Bert where he is (0.5 m)", near(a.positions.get(b.id), last[b], 50),
                  "%s against %s" % (a.positions.get(b.id), last[b]))
    session.check("two others come packed (ZNUP) and decode", any(
        len(decode_update(body)) == 2 for _, body in a.got("ZNUP")))

    # A purchase in her spawn area: the pistol (shop item 1), answered by an account update; the
    # server's copy of Anna holds it from then on.
    mark = len(a.messages)
    a.reliable(buy_request(a, 1))
    session.settle(1.5, lambda: bought(a, mark))
    session.check("Anna buys the pistol in her spawn area (LIST kind 9)", bought(a, mark), str(account_updates(a, mark)))
    # The pistol fires from its rounds: she buys a box of them too.
    mark = len(a.messages)
    a.reliable(buy_request(a, PISTOL_ROUNDS))
    session.settle(1.5, lambda: bought(a, mark))
    session.check("Anna buys rounds for it", bought(a, mark), str(account_updates(a, mark)))

    # A pickup the server decides: Anna walks out to the rifle on the open ground and takes it; the
    # others hear of it, and a second take is refused (PICK -1), the rifle being gone.
    items = [record for _, body in b.got("GMIM") for record in decode_items(body)]
    rifle = next((item for item, _, _, _ in items if item), None)
    last[a] = walk_to(session, a, last[a], RIFLE_AT_CM)
    session.check("the server's game-item table lists the map's rifle (GMIM)", rifle is not None, str(items))
    if rifle is not None:
        mark_a, mark_b = len(a.messages), len(b.messages)
        a.reliable(request_pickup(rifle, a.id))
        granted = lambda: [body for _, body in b.got("PICK", mark_b)
                           if struct.unpack_from("<ii", body, 8) == (rifle, 0) and struct.unpack_from("<i", body, 16)[0] == a.id]
        session.settle(1.5, granted)
        session.check("Anna takes the rifle and Bert hears of it (RQPU, PICK)", granted() != [])
        mark_a = len(a.messages)
        a.reliable(request_pickup(rifle, a.id))
        refused_ = lambda: [body for _, body in a.got("PICK", mark_a) if struct.unpack_from("<i", body, 12)[0] == -1]
        session.settle(1.5, refused_)
        session.check("a second take of the rifle is refused (PICK -1)", refused_() != [])

    # A shot at Bert: he runs out to the open ground beside Anna, she fires her pistol at his chest
    # until he falls; the server traces each shot on its copies and sends the damage and the kill.
    last[b] = walk_to(session, b, last[b], BERT_TARGET_CM)
    session.settle(0.5)
    origin = (last[a][0], last[a][1], last[a][2] + 150)
    chest = (last[b][0], last[b][1], last[b][2] + 110)
    marks = {p: len(p.messages) for p in (a, b, c)}
    mark_log = session.log_mark()
    hits = lambda: [body for _, body in b.got("DAMG", marks[b]) if struct.unpack_from("<ii", body, 20) == (b.id, a.id)]
    kills = lambda p: [body for _, body in p.got("KILL", marks[p]) if struct.unpack_from("<ii", body, 8) == (a.id, b.id)]
    for _ in range(20):
        a.reliable(weapon_fire(a.id, PISTOL, origin, aim(origin, chest)))
        session.settle(0.4)
        if kills(b):
            break
    session.settle(1.0, lambda: kills(c))
    if session.log:
        session.check("the server takes Anna's shots (no refusal logged)",
                      "refused [WSFR]" not in session.log_since(mark_log), session.log_since(mark_log)[-300:])
    killed = kills(b) != []
    session.check("Anna's shot hurts Bert (WSFR, DAMG from the server)", hits() != [])
    session.check("Anna hears of her hits too (DAMG)", any(struct.unpack_from("<ii", body, 20) == (b.id, a.id)
                                                           for _, body in a.got("DAMG", marks[a])))
    session.check("Bert falls to Anna's shots and everyone hears it (KILL)", killed and kills(a) != [] and kills(c) != [])

    # A radio message: the server evaluates Anna's broadcast and tells her team (Cleo), not Bert's.
    marks = {p: len(p.messages) for p in (b, c)}
    a.reliable(list_message(LIST_EVAL, requester=a.id, lines=[(0, "RadioCom_Broadcast(23)")]))
    session.settle(1.5, lambda: radio_says(c, marks[c]))
    session.check("Cleo hears Anna's radio message", radio_says(c, marks[c]) != [], "no RadioCom_Say reached Cleo")
    session.check("Bert does not hear it", radio_says(b, marks[b]) == [], str(radio_says(b, marks[b])))

    # Cleo reports her own death: the server tells everyone and counts it.
    mark = len(b.messages)
    c.reliable(kill(c.id, c.id))
    session.settle(1.0)
    session.check("Cleo's death reaches Bert", any(struct.unpack_from("<ii", body, 8) == (c.id, c.id)
                                                   for _, body in b.got("KILL", mark)))
    expected = {a.id: (1 if killed else 0, 0), b.id: (0, 1 if killed else 0), c.id: (0, 1)}
    session.settle(10.0, lambda: all(a.stats.get(pid, (None, None))[:2] == kd for pid, kd in expected.items()))
    session.check("the server's kills and deaths are everyone's own (STAT)",
                  all(a.stats.get(pid, (None, None))[:2] == kd for pid, kd in expected.items()), str(a.stats))

    if args.round:
        follow_round(session, args, a, b, c)


def follow_round(session, args, a, b, c):
    """The round ends when its objective time runs out: the defenders score, the map restarts and
    the players, carried over, play on."""
    def scores(peer):
        result = [struct.unpack_from("<iii", body, 8) for _, body in peer.got("TSCR")]
        return result[-1] if result else None

    before = scores(a) or (0, 0, 0)
    restart = lambda p: any(struct.unpack_from("<i", body, 12)[0] == LIST_EVAL and "RestartMap" in cstring(body[56:96])
                            for _, body in p.got("LIST"))
    end = time.time() + args.round
    while time.time() < end and not all(restart(p) for p in (a, b, c)):
        for p in (a, b, c):  # still playing: the idle check sees input
            p.plain(struct.pack("<II", code("PING"), 1))
        session.settle(1.0)
    session.check("every player hears the map restart at the round's end", all(restart(p) for p in (a, b, c)))
    session.settle(2.0)
    after = scores(a)
    session.check("a team scored the round (TSCR)", after is not None and after[0] + after[1] == before[0] + before[1] + 1,
                  "%s before, %s after" % (before, after))
    session.check("every player reads the same scores", scores(b) == after and scores(c) == after)
    objectives = [struct.unpack_from("<iBxxxi", body, 8) for _, body in a.got("OBJT")]
    print("objectives seen: %s" % objectives)
    # The restart carries the players over: they play on in the restarted map.
    b.positions.pop(a.id, None)
    x, y, z = spawn_point(args.areas, 0)
    for i in range(40):
        a.plain(update([human_entry(a.id, (x, y, z))]))
        b.plain(update([human_entry(b.id, spawn_point(args.areas, 1))]))
        session.settle(NEAR_INTERVAL)
    session.check("after the restart Bert sees Anna where she is (0.5 m)", near(b.positions.get(a.id), (x, y, z), 50),
                  "%s against %s" % (b.positions.get(a.id), (x, y, z)))


# ---- beside window players ---------------------------------------------------------------------
def names(peer):
    """The players the peer has heard of, by id: their name and team (CRPL, then SETT)."""
    known = {}
    for n, _, body in peer.messages:
        if n == "CRPL" and len(body) == 224:
            known[struct.unpack_from("<i", body, 8)[0]] = [cstring(body[144:208]), struct.unpack_from("<i", body, 12)[0]]
        elif n == "SETT" and len(body) == 88:
            pid, team = struct.unpack_from("<ii", body, 8)
            known.setdefault(pid, [cstring(body[24:88]), team])[1] = team
    return known


def hunt(session, args):
    """Pia joins the window players' game on the other team, buys the pistol, walks up to the
    player named by --hunt and shoots him until he falls; she then follows the round to its end
    and prints the server's scoreboard (STAT) and the team scores (TSCR) for the test to compare
    with the programs' logs."""
    pia = session.add("Pia")
    if not pia:
        return
    session.settle(3.0, lambda: any(name == args.hunt for name, _ in names(pia).values()) and pia.got("TSCR"))
    round_scores = [struct.unpack_from("<iii", body, 8) for _, body in pia.got("TSCR")][-1:] or [(0, 0, 0)]
    victim = next((pid for pid, (name, _) in names(pia).items() if name == args.hunt), None)
    if not session.check("Pia hears of %s (CRPL)" % args.hunt, victim is not None, str(names(pia))):
        return
    # She plays against him: the other team, its own spawn area.
    team = 1 - max(0, names(pia)[victim][1])
    session.check("Pia spawns in her team's area", take_team_and_spawn(session, pia, team, args.areas))
    start = spawn_point(args.areas, team)
    for item in (1, PISTOL_ROUNDS):
        mark = len(pia.messages)
        pia.reliable(buy_request(pia, item))
        session.settle(1.5, lambda: bought(pia, mark))
        session.check("Pia buys shop item %d" % item, bought(pia, mark), str(account_updates(pia, mark)))
    # Where he stands, as the server passes his updates on (he is a window player: he moves himself).
    here = start
    for _ in range(100):
        if victim in pia.positions:
            break
        pia.plain(update([human_entry(pia.id, here)]))
        session.settle(NEAR_INTERVAL * 2)
    target = pia.positions.get(victim)
    if not session.check("Pia sees where %s is (HNUP, ZNUP)" % args.hunt, target is not None):
        return
    # Up to 6 m from him, on the line from her spawn point; then she fires at his chest.
    dx, dy = target[0] - start[0], target[1] - start[1]
    length = max(1.0, math.hypot(dx, dy))
    stand = (int(target[0] - dx * 600 / length), int(target[1] - dy * 600 / length), target[2])
    here = walk_to(session, pia, here, stand)
    marks = len(pia.messages)
    hits = lambda: [body for _, body in pia.got("DAMG", marks) if struct.unpack_from("<ii", body, 20) == (victim, pia.id)]
    kills = lambda: [body for _, body in pia.got("KILL", marks) if struct.unpack_from("<ii", body, 8) == (pia.id, victim)]
    for _ in range(40):
        target = pia.positions.get(victim, target)
        origin = (here[0], here[1], here[2] + 150)
        chest = (target[0], target[1], target[2] + 110)
        pia.reliable(weapon_fire(pia.id, PISTOL, origin, aim(origin, chest)))
        pia.plain(update([human_entry(pia.id, here)]))
        session.settle(0.4)
        if kills():
            break
    session.check("Pia's shots hurt %s (WSFR, DAMG from the server)" % args.hunt, hits() != [])
    session.check("%s falls to Pia's shots (KILL)" % args.hunt, kills() != [])
    print("kill: %s" % [struct.unpack_from("<iiiiiB", body, 8) for body in kills()])

    def scores():
        result = [struct.unpack_from("<iii", body, 8) for _, body in pia.got("TSCR")]
        return result[-1] if result else None

    def report(when):
        # The server's statistics come every eight seconds: wait for the newest to hold the kill.
        session.settle(20.0, lambda: pia.stats.get(pia.id, (0,))[0] != 0 and victim in pia.stats)
        for pid, (name, team_) in sorted(names(pia).items()):
            kd = pia.stats.get(pid)
            if kd:
                print("scoreboard %s: [%d] %s team %d kills %d deaths %d objectives %d" % ((when, pid, name, team_) + tuple(kd)))
        print("team scores %s: %s" % (when, scores()))

    report("after the kill")
    if args.round:
        before = round_scores[0]  # as they stood when she joined
        restarted = lambda: any(struct.unpack_from("<i", body, 12)[0] == LIST_EVAL and "RestartMap" in cstring(body[56:96])
                                for _, body in pia.got("LIST"))
        end = time.time() + args.round
        while time.time() < end and not restarted():
            pia.plain(struct.pack("<II", code("PING"), 1))
            pia.plain(update([human_entry(pia.id, here)]))
            session.settle(1.0)
        session.check("Pia hears the map restart at the round's end", restarted())
        session.settle(3.0)
        after = scores()
        session.check("a team scored the round (TSCR)", after is not None and after[0] + after[1] == before[0] + before[1] + 1,
                      "%s before, %s after" % (before, after))
        report("at the end")


# ---- the audit --------------------------------------------------------------------------------
EFFECTS = ("DAMG", "KILL", "SETT", "SPEC", "SPWN", "PICK", "DROP", "EQUI", "ACTI", "BOMB", "OBJT", "DEPL",
           "WSFR", "WSRS", "WSRL", "WSZM", "WSAT")


def audit(session, args):
    a, b, c = session.add("Anna"), session.add("Bert"), session.add("Cleo")
    if not (a and b and c):
        return
    for peer, team in ((a, 0), (b, 1), (c, 0)):
        peer.reliable(settings(peer.id, team, name=peer.name))
        peer.team = team
    session.settle(1.0)
    items = []
    session.settle(4.0, lambda: any(b.got("GMIM")))
    for _, body in b.got("GMIM"):
        items = decode_items(body) or items

    def row(name, send, log_words, effects=EFFECTS, watch=(b, c), extra=None, setup=None):
        if setup:
            setup()
            session.settle(0.5)
        mark_log = session.log_mark()
        marks = {p: len(p.messages) for p in watch}
        money = a.money
        send()
        session.settle(1.0)
        logged = session.wait_log(mark_log, log_words) if log_words else True
        seen = sorted({n for p in watch for n, _, _ in p.messages[marks[p]:] if n in effects})
        ok = logged and not seen and a.money == money
        why = []
        if not logged:
            why.append("no log line with %s" % " ".join(log_words))
        if seen:
            why.append("seen: %s" % " ".join(seen))
        if a.money != money:
            why.append("money %s became %s" % (money, a.money))
        if extra:
            good, text_ = extra()
            ok = ok and good
            if not good:
                why.append(text_)
        session.check("refused: " + name, ok, "; ".join(why))

    refused = lambda code_: ["refused [%s] from [%d]" % (code_, a.id)]
    dropped = lambda code_, check: ["Dropped message [%s] from [%d]: check %d" % (code_, a.id, check)]

    row("a message claiming another sender's id (RQSW of Bert's)",
        lambda: a.reliable(pair("RQSW", b.id, args.areas[1][0])), dropped("RQSW", 4))
    def rebuilt():
        lines = [cstring(body[8:264]) for p in (b, c) for _, body in p.got("CHAT") if body[268] == 0]
        forged = [cstring(body[8:264]) for p in (b, c) for _, body in p.got("CHAT") if cstring(body[8:264]).startswith("Admin")]
        return "Anna: Admin: the server restarts\n" in lines and not forged, "lines seen: %s" % lines
    row("a message whose head claims the server's id, an announcement (CHAT)",
        lambda: a.reliable(chat("Admin: the server restarts\n", announce=1), claimed=0),
        ["chat of [%d] corrected" % a.id], extra=rebuilt)
    row("damage to another player (DAMG)", lambda: a.reliable(damage(50.0, b.id, a.id)), refused("DAMG"))
    row("a kill of another player (KILL)", lambda: a.reliable(kill(a.id, b.id)), dropped("KILL", 4))
    row("settings of another player (SETT)", lambda: a.reliable(settings(b.id, 0, name="Bert")), dropped("SETT", 4))
    row("spectating for another player (SPEC)", lambda: a.reliable(pair("SPEC", b.id, c.id)), dropped("SPEC", 4))
    row("removing another player (DEPL)", lambda: a.reliable(pair("DEPL", b.id, 1)), dropped("DEPL", 4))
    row("a server activation (ACTI kind 14)",
        lambda: a.reliable(head("ACTI") + struct.pack("<iiii", 14, 300, 1, 0)), refused("ACTI"))
    row("an item table from a client (GMIM)",
        lambda: a.reliable(head("GMIM") + struct.pack("<H", 1) + struct.pack("<HHH", 0x7777, 0, 1)),
        ["GMIM from [%d] dropped" % a.id], effects=("GMIM_FORGED",),
        extra=lambda: (not any(b"\x77\x77" in body[10:12] for p in (b, c) for _, body in p.got("GMIM")),
                       "the forged item was passed on"))
    row("a spawn into the enemy's area (RQSW)", lambda: a.reliable(pair("RQSW", a.id, args.areas[1][0])),
        ["Client tried to spawn in opponents spawn area"], watch=(a, b, c))
    if args.closed:
        row("a spawn into a closed area (RQSW)", lambda: a.reliable(pair("RQSW", a.id, args.closed)),
            ["tried to spawn in spawn area %d, closed" % args.closed], watch=(a, b, c))
    start = spawn_point(args.areas, 0)
    row("a shot by a dead player (WSFR)", lambda: a.reliable(weapon_fire(a.id, PISTOL, (start[0], start[1], 150))),
        refused("WSFR") + [": a shot by a dead player"])
    # Anna spawns where she may: the rows below are of a living player.
    session.check("Anna spawns in her own area", take_team_and_spawn(session, a, 0, args.areas))
    walk(session, a, start, (0, 0, 0), 10)
    row("a spawn while alive (RQSW)", lambda: a.reliable(pair("RQSW", a.id, args.areas[0][0])),
        ["asked to spawn while in play"], watch=(a, b, c))
    row("a plant without the bomb (BOMB)",
        lambda: a.reliable(bomb(a.id, 0, "bombarea", (start[0] / 100.0, start[1] / 100.0, 0.0))), refused("BOMB"))
    row("a use of the bomb area from its spawn area, closed at this stage (ACTI)",
        lambda: a.reliable(head("ACTI") + struct.pack("<iiii", 11, BOMB_AREA, a.id, 0)), refused("ACTI"))
    row("a door's use in another player's name (ACTI)",
        lambda: a.reliable(head("ACTI") + struct.pack("<iiii", 2, BOMB_AREA, b.id, 1)), refused("ACTI"))
    far_item = items[0][0] if items else 0xFFF0
    row("a pickup out of reach (RQPU)", lambda: a.reliable(request_pickup(far_item, a.id)), refused("RQPU"),
        extra=lambda: (any(struct.unpack_from("<i", body, 12)[0] == -1 for _, body in a.got("PICK")),
                       "no refusal (PICK -1) came back"))
    # Armed with what the shop sells in her own area, Anna tries the shots a cheater would.
    mark = len(a.messages)
    a.reliable(buy_request(a, 1))
    session.settle(1.5, lambda: bought(a, mark))
    session.check("Anna buys the pistol in her own area", bought(a, mark), str(account_updates(a, mark)))
    row("fire of a weapon not held (WSFR)", lambda: a.reliable(weapon_fire(a.id, RIFLE, (start[0], start[1], 150))),
        refused("WSFR") + [": a weapon not held"])
    row("fire of a weapon no weapon table lists (WSFR)",
        lambda: a.reliable(weapon_fire(a.id, UNKNOWN_WEAPON, (start[0], start[1], 150))),
        refused("WSFR") + [": a weapon request that is not one"])
    beyond = (start[0], start[1] + 30 * CM_PER_METRE, 150)
    row("a shot from beyond a wall, 30 m from the shooter's body (WSFR)",
        lambda: a.reliable(weapon_fire(a.id, PISTOL, beyond, aim(beyond, (beyond[0], beyond[1] + 100, 150)))),
        refused("WSFR") + [": a shot from away from the shooter's body"])
    # She walks out of her spawn area, where the shop is closed.
    outside = (start[0], start[1] + 5 * CM_PER_METRE, start[2])
    walk_to(session, a, start, outside, 50)
    row("a purchase outside the spawn areas (LIST kind 9)", lambda: a.reliable(buy_request(a, 1)),
        ["Netshop: [%d] Anna buys item 1: SHOP CLOSED" % a.id],
        extra=lambda: (account_updates(a)[-1:] == [(a.money, "SHOP CLOSED")], "answers: %s" % account_updates(a)[-2:]))
    row("radio message 52, one of mission control's (LIST kind 11)",
        lambda: a.reliable(list_message(LIST_EVAL, requester=a.id, lines=[(0, "RadioCom_Broadcast(52)")])),
        ["RadioCom_Broadcast: Message 52 from [%d] refused" % a.id],
        extra=lambda: (not any(radio_says(p) for p in (b, c)), "a RadioCom_Say reached another player"))

    def jump():
        a.plain(update([human_entry(a.id, start)]))
        session.settle(0.2)
        a.plain(update([human_entry(a.id, (start[0] + 100 * CM_PER_METRE, start[1], start[2]))]))
        for _ in range(10):  # and staying there
            session.settle(NEAR_INTERVAL)
            a.plain(update([human_entry(a.id, (start[0] + 100 * CM_PER_METRE, start[1], start[2]))]))
    row("a 100 m jump between two positions (HNUP)", jump, ["refused [HNUP] from [%d]: a jump" % a.id],
        extra=lambda: (near(b.positions.get(a.id), start, 500), "Bert sees Anna at %s" % (b.positions.get(a.id),)))
    row("a truncated body (CHAT of 100 bytes)", lambda: a.reliable(chat("short")[:100]), dropped("CHAT", 2),
        effects=EFFECTS + ("CHAT",))
    row("an oversized body (RQSW of 20 bytes)", lambda: a.reliable(pair("RQSW", a.id, args.areas[0][0]) + bytes(4)),
        dropped("RQSW", 2), watch=(a, b, c))
    row("a body beyond the largest (CHAT of 9000 bytes)", lambda: a.reliable(chat("long").ljust(9000, b"x")),
        dropped("CHAT", 2), effects=EFFECTS + ("CHAT",))
    row("a change of the server's settings without rcon (LIST kind 11)",
        lambda: a.reliable(list_message(LIST_EVAL, requester=a.id, lines=[(0, "moneystart(99999)")])), None,
        extra=lambda: (any("Not authorized" in cstring(body[56:96]) for _, body in a.got("LIST")),
                       "no refusal came back"))

    # A joining player that claims a full inventory comes in unarmed.
    mark = len(b.messages)
    mark_log = session.log_mark()
    d = session.add("Dora", weapons=list(range(13)), ammo=[200] * 13)
    session.settle(1.0)
    joined = [body for _, body in b.got("CRPL", mark) if d and struct.unpack_from("<i", body, 8)[0] == d.id]
    unarmed = joined and all(struct.unpack_from("<i", joined[-1], 28 + 4 * i)[0] == -1 and
                             struct.unpack_from("<i", joined[-1], 80 + 4 * i)[0] == 0 for i in range(13))
    session.check("refused: a joining player's full inventory (CRPL)",
                  bool(unarmed) and session.wait_log(mark_log, ["refused [CRPL] from [%d]" % (d.id if d else -1)]),
                  "the others hear of weapons" if not unarmed else "no log line")

    # The score: nobody's kills or deaths moved through the whole audit.
    session.settle(10.0, lambda: len(b.stats) >= 3)
    session.check("every score on the server is as before (STAT)",
                  all(b.stats.get(p.id, (0, 0, 0)) == (0, 0, 0) for p in (a, b, c)), str(b.stats))


def activation(kind, task, actor, value):
    return head("ACTI") + struct.pack("<iiii", kind, task, actor, value)


def door_states(peer, since=0):
    """The doors of the game-item tables the peer got since the mark: {item id: (locked, open)} of
    the last table that listed them."""
    doors = {}
    for _, body in peer.got("GMIM", since):
        for item, size, _, data in decode_items(body):
            if size == 8 and struct.unpack_from("<H", data, 2)[0] == 2:
                doors[item] = (data[6], data[7])
    return doors


def activations(peer, task, value, since=0):
    """The door activations of the task and value that the server passed on to the peer."""
    return [body for _, body in peer.got("ACTI", since)
            if len(body) == 24 and struct.unpack_from("<iiii", body, 8)[::3] == (2, value)
            and struct.unpack_from("<i", body, 12)[0] == task]


DOOR, PICK_SECONDS = 2, 4.0  # the activation kind of a door; the locked door's pick time


def centimetres(at_m):
    return (int(round(at_m[0] * CM_PER_METRE)), int(round(at_m[1] * CM_PER_METRE)), 0)


def doors(session, args):
    a, b = session.add("Anna"), session.add("Bert")
    if not (a and b):
        return
    session.check("both spawn", take_team_and_spawn(session, a, 0, args.areas)
                  and take_team_and_spawn(session, b, 0, args.areas))
    (plain, plain_at), (locked, locked_at) = args.door, args.locked_door
    session.settle(4.0, lambda: door_states(b))
    before = door_states(b)
    closed = [item for item, state in before.items() if state == (0, 0)]
    shut = [item for item, state in before.items() if state == (1, 0)]
    if not session.check("B's table holds a closed door and a locked one", closed and shut, "doors: %s" % before):
        return

    def use(task, value, words, heard, seconds=1.0):
        mark_log, mark_b = session.log_mark(), len(b.messages)
        a.reliable(activation(DOOR, task, a.id, value))
        session.settle(seconds)
        logged = session.wait_log(mark_log, words) if words else not session.wait_log(
            mark_log, ["refused [ACTI] from [%d]" % a.id], 0.5)
        return logged and bool(activations(b, task, value, mark_b)) == heard

    session.check("a use of the door from 8 m is refused and not passed on",
                  use(plain, 1, ["refused [ACTI] from [%d]" % a.id, "out of reach"], False))
    here = walk_to(session, a, spawn_point(args.areas, 0), centimetres(plain_at))
    mark_b = len(b.messages)
    session.check("at the door its use is taken and B hears it", use(plain, 1, None, True))
    session.settle(8.0, lambda: any(door_states(b, mark_b).get(i, (0, 0))[1] for i in closed))
    session.check("B sees the door open", any(door_states(b, mark_b).get(i, (0, 0))[1] for i in closed),
                  "doors: %s" % door_states(b, mark_b))

    walk_to(session, a, here, centimetres(locked_at))
    mark_b = len(b.messages)
    session.check("a lock's picking starts", use(locked, 0, None, True, 0.3))
    session.check("a lock picked at once is refused and not passed on",
                  use(locked, 1, ["refused [ACTI] from [%d]: a use finished in" % a.id], False))
    session.settle(3.5)
    session.check("B sees the lock shut", all(door_states(b, mark_b).get(i) == (1, 0) for i in shut),
                  "doors: %s" % door_states(b, mark_b))
    session.check("a lock's picking starts again", use(locked, 0, None, True, 0.2))
    session.settle(PICK_SECONDS)
    mark_b = len(b.messages)
    session.check("picked in the lock's time, the door is taken and B hears it", use(locked, 1, None, True))
    session.settle(8.0, lambda: any(door_states(b, mark_b).get(i) == (0, 1) for i in shut))
    session.check("B sees the lock picked and the door open",
                  any(door_states(b, mark_b).get(i) == (0, 1) for i in shut), "doors: %s" % door_states(b, mark_b))


# ---- the map's window pane --------------------------------------------------------------------
PANE_KIND, PANE_SIZE = 1, 7  # a pane's game-item record: id, kind, type id, broken


def pane_states(peer, since=0):
    """The panes of the game-item tables the peer got since the mark: {item id: broken} of the last
    table that listed them."""
    panes = {}
    for _, body in peer.got("GMIM", since):
        for item, size, _, data in decode_items(body):
            if size == PANE_SIZE and struct.unpack_from("<H", data, 2)[0] == PANE_KIND:
                panes[item] = data[6]
    return panes


def panes(session, args):
    """Anna shoots the pane while Bert watches the server's game-item table: a shot from away from
    her body is refused and the pane stays whole; from 4 m in front of it her shots break it, Bert's
    table says so, and Cleo, who joins afterwards, finds it broken in her first table."""
    a, b = session.add("Anna"), session.add("Bert")
    if not (a and b):
        return
    session.check("both spawn", take_team_and_spawn(session, a, 0, args.areas)
                  and take_team_and_spawn(session, b, 0, args.areas))
    for item in (1, PISTOL_ROUNDS):
        mark = len(a.messages)
        a.reliable(buy_request(a, item))
        session.settle(1.5, lambda: bought(a, mark))
        session.check("Anna buys shop item %d" % item, bought(a, mark), str(account_updates(a, mark)))
    session.settle(4.0, lambda: pane_states(b))
    before = pane_states(b)
    whole = [item for item, broken in before.items() if not broken]
    if not session.check("B's table holds a whole pane", whole, "panes: %s" % before):
        return
    centre = tuple(int(round(v * CM_PER_METRE)) for v in args.pane)
    stand = (centre[0], centre[1] - 400, 0)
    # From 2 m in front of the pane while her body stands at her spawn point, more than 4 m away.
    start = spawn_point(args.areas, 0)
    afar = (centre[0], centre[1] - 200, 150)
    mark_log, mark_b = session.log_mark(), len(b.messages)
    for _ in range(3):
        a.reliable(weapon_fire(a.id, PISTOL, afar, aim(afar, centre)))
        a.plain(update([human_entry(a.id, start)]))
        session.settle(0.4)
    if session.log:
        session.check("a shot from away from her body is refused",
                      session.wait_log(mark_log, ["refused [WSFR] from [%d]" % a.id, "away from the shooter"]))
    session.settle(8.0, lambda: any(pane_states(b, mark_b).get(i) is not None for i in whole)
                   and len(b.got("GMIM", mark_b)) >= 2)
    session.check("after it the pane is whole in B's table",
                  all(pane_states(b, mark_b).get(i) == 0 for i in whole), "panes: %s" % pane_states(b, mark_b))
    here = walk_to(session, a, start, stand)
    origin = (here[0], here[1], here[2] + 150)
    mark_log, mark_b = session.log_mark(), len(b.messages)
    broken = lambda: any(pane_states(b, mark_b).get(i) for i in whole)
    for _ in range(12):
        a.reliable(weapon_fire(a.id, PISTOL, origin, aim(origin, centre)))
        a.plain(update([human_entry(a.id, here)]))
        if session.settle(0.4, broken):
            break
    session.settle(8.0, broken)
    if session.log:
        session.check("the server takes Anna's shots at the pane (no refusal logged)",
                      "refused [WSFR]" not in session.log_since(mark_log), session.log_since(mark_log)[-300:])
    session.check("B's table says the pane is broken", broken(), "panes: %s" % pane_states(b, mark_b))
    c = session.add("Cleo")
    if not c:
        return
    session.settle(8.0, lambda: pane_states(c))
    first = next((body for _, body in c.got("GMIM")), b"")
    first_panes = {item: data[6] for item, size, _, data in decode_items(first)
                   if size == PANE_SIZE and struct.unpack_from("<H", data, 2)[0] == PANE_KIND}
    session.check("Cleo, joining later, finds the pane broken in her first table",
                  any(first_panes.get(i) for i in whole), "panes: %s" % first_panes)


def place(text_):
    task, at = text_.split(":")
    return int(task), tuple(float(v) for v in at.split(","))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("port", type=int)
    parser.add_argument("--spawn", action="append", default=[], help="AREA:X,Y in metres (team 0, then team 1)")
    parser.add_argument("--closed", type=int, default=0)
    parser.add_argument("--log", default="")
    parser.add_argument("--round", type=float, default=0.0)
    parser.add_argument("--cheat", action="store_true")
    parser.add_argument("--seeds", default="")
    parser.add_argument("--door", type=place, help="TASK:X,Y a plain door and where to stand to use it (metres)")
    parser.add_argument("--locked-door", type=place, help="TASK:X,Y a locked door and where to stand")
    parser.add_argument("--pane", type=lambda t: tuple(float(v) for v in t.split(",")),
                        help="X,Y,Z the centre of the map's window pane (metres)")
    parser.add_argument("--hunt", default="", help="the name of a window player to shoot")
    args = parser.parse_args(argv[1:])
    args.areas = []
    for item in args.spawn:
        area, centre = item.split(":")
        args.areas.append((int(area), tuple(float(v) for v in centre.split(","))))
    if len(args.areas) != 2:
        parser.error("two --spawn areas are needed, team 0's and team 1's")
    if args.seeds:
        os.makedirs(args.seeds, exist_ok=True)
        Peer.seeds = args.seeds
    session = Session(args.port, args.log)
    if args.door and args.locked_door:
        doors(session, args)
    elif args.pane:
        panes(session, args)
    else:
        (audit if args.cheat else hunt if args.hunt else play)(session, args)
    for peer in session.peers:
        peer.leave()
    return session.summary()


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
