#!/usr/bin/env bash
# Makes the language folders that langlaunch copies from, in a game folder the build laid out
# (build/default/game), for one language folder name ("en" for the English launcher, "ch" for the
# Chinese one):
#   common/fonts/<lang>/                        the fonts, copied into common/fonts
#   language/english/<lang>/                    the text packs, copied into language/english
#   missionschg/multiplayer/<map>/<lang>/       the files of each of the four multiplayer maps of the
#                                               launcher's table, copied into missions/multiplayer/<map>
# from the fonts and text packs the build made. Our content has none of those four maps: their
# folders are made with the language's mission texts ("missions.res") as their one file, so that
# the launcher runs; a map of that name brings its own files instead. Names are written in the
# letter case the build uses, which the launcher finds whatever case its table writes.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GAME_FOLDER [LANGUAGE]   (LANGUAGE: en, the default, or ch)" >&2
  exit 2
fi
game=$1
lang=${2:-en}
for f in common/fonts language/english language/english/missions.res; do
  [ -e "$game/$f" ] || { echo "$0: $game/$f is missing: build the game's folder first (scripts/run.sh)" >&2; exit 1; }
done
mkdir -p "$game/common/fonts/$lang" "$game/language/english/$lang"
cp "$game"/common/fonts/*.fnt "$game/common/fonts/$lang/"
cp "$game"/language/english/*.res "$game/language/english/$lang/"
for map in jadetemple pinecrest dunefield sawmill; do
  mkdir -p "$game/missions/multiplayer/$map" "$game/missionschg/multiplayer/$map/$lang"
  if [ -z "$(ls -A "$game/missionschg/multiplayer/$map/$lang")" ]; then
    cp "$game/language/english/missions.res" "$game/missionschg/multiplayer/$map/$lang/"
  fi
done
echo "language folders for \"$lang\" made in $game"
