#!/usr/bin/python3
"""Writes the converter script that makes the game's text packs from the tables beside this file.

Each table "<pack>.tsv" holds one text a line: the key, then the texts in English, German, French,
Spanish and Italian, separated by tabs ('#' starts a comment line). An empty cell takes the English
text; the USA folder always has the English texts. For each of the six language folders the script
makes "language/<folder>/<pack>.res", whose string entries are named "LOCAL:<LANGUAGE>/<key>", the
name the game looks a key up by in that language. It also makes the two packs that are the same in
every language: the mission computer's "computer/computer.res" and the status screen's
"screens/game/status/status.res".

Usage: make_language.py <folder>   (writes language.qsc there; the converter, run in <folder>,
then writes the packs below <folder>/game)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The folders (as on disk) and the language names the game forms its keys with, in the game's order.
LANGUAGES = [('english', 'ENGLISH'), ('usa', 'USA'), ('german', 'GERMAN'), ('french', 'FRENCH'),
             ('spanish', 'SPANISH'), ('italian', 'ITALIAN')]
# The column of each language's text in a table; USA reads the English column.
COLUMNS = {'ENGLISH': 1, 'USA': 1, 'GERMAN': 2, 'FRENCH': 3, 'SPANISH': 4, 'ITALIAN': 5}
PACKS = ['menusystem', 'missions', 'computer', 'objectives', 'messages']


def read_table(path):
    """The rows of a table as lists of six cells; a row that is not one key and five texts, or a
    text the converter's script strings cannot hold, stops the build with its line."""
    rows = []
    with open(path, encoding='ascii') as handle:
        for number, line in enumerate(handle, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            cells = line.split('\t')
            where = '%s:%d' % (os.path.basename(path), number)
            if len(cells) != 6 or not cells[0] or not cells[1]:
                raise SystemExit('make_language: %s: a key and five texts (English not empty) are needed' % where)
            if any('"' in c or '\\' in c for c in cells):
                raise SystemExit('make_language: %s: no double quote or backslash in a text' % where)
            rows.append(cells)
    keys = [r[0] for r in rows]
    if len(set(keys)) != len(keys):
        raise SystemExit('make_language: %s: a key is given twice' % os.path.basename(path))
    return rows


def script(tables):
    lines = ['// The text packs of the six languages (written by make_language.py).']
    for folder, language in LANGUAGES:
        for pack in PACKS:
            lines.append('BeginResource("game/language/%s/%s.res");' % (folder, pack))
            for row in tables[pack]:
                text = row[COLUMNS[language]] or row[1]
                lines.append('AddStringResource("LOCAL:%s/%s", "%s");' % (language, row[0], text))
            lines.append('EndResource();')
    for target, name in (('game/computer/computer.res', 'COMPUTER'), ('game/screens/game/status/status.res', 'STATUS')):
        lines += ['BeginResource("%s");' % target, 'AddStringResource("STRING:%s", "%s");' % (name, name.lower()),
                  'EndResource();']
    return '\n'.join(lines) + '\n'


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = argv[1]
    tables = {pack: read_table(os.path.join(HERE, pack + '.tsv')) for pack in PACKS}
    for sub in ['game/language/' + f for f, _ in LANGUAGES] + ['game/computer', 'game/screens/game/status']:
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    with open(os.path.join(folder, 'language.qsc'), 'w') as handle:
        handle.write(script(tables))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
