#!/usr/bin/env python3
"""A player of our own that takes a team, spawns and listens (tests/peer/peer.py's messages).

    listener.py PORT NAME TEAM AREA:X,Y FOLDER [--seconds N]

It joins the dedicated server on 127.0.0.1 at PORT as NAME, takes TEAM, spawns in the spawn area
AREA (its level task id) and stands at the centre of its points (X, Y in metres), sending its entry
twice a second so that the server keeps it in play. Once spawned it writes FOLDER/NAME_ready; from
then on every radio message the server passes on to it (a "RadioCom_Say(...)" evaluation request)
is a line of FOLDER/NAME_radio.txt. It leaves once FOLDER/NAME_stop exists (or after N seconds,
120 by default) and writes "done" as the file's last line. The exit status is 0 when it joined and
spawned.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("name")
    parser.add_argument("team", type=int)
    parser.add_argument("area")
    parser.add_argument("folder")
    parser.add_argument("--seconds", type=float, default=120.0)
    args = parser.parse_args()
    area, centre = args.area.split(":")
    x, y = (float(v) for v in centre.split(","))
    areas = {args.team: (int(area), (x, y))}
    out = os.path.join(args.folder, args.name + "_radio.txt")
    stop = os.path.join(args.folder, args.name + "_stop")
    session = peer.Session(args.port, None)
    me = session.add(args.name)
    if not me or not peer.take_team_and_spawn(session, me, args.team, areas):
        print("%s: not in play" % args.name)
        return 1
    here = peer.spawn_point(areas, args.team)
    open(os.path.join(args.folder, args.name + "_ready"), "w").close()
    end = time.time() + args.seconds
    heard = 0
    with open(out, "w") as handle:
        while time.time() < end and not os.path.exists(stop):
            me.plain(peer.update([peer.human_entry(me.id, here)]))
            session.settle(0.5)
            says = peer.radio_says(me)
            for line in says[heard:]:
                handle.write(line + "\n")
                handle.flush()
            heard = len(says)
        handle.write("done\n")
    me.leave()
    return 0


if __name__ == "__main__":
    sys.exit(main())
