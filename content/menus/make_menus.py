#!/usr/bin/python3
"""Writes the authoring pictures of our own small menu set and the converter script that packs them.

Pictures (Targa, drawn here): the cursor "pointer.tga", the eight pieces of the button frame
"button_1.tga" .. "button_8.tga" (corners and edges, clockwise from the top-left), the arrows and
carrets of the slide bars, scroll bars and list boxes; the main
screen's background, the intro's two logo pictures and the loading screen's picture as JPEG files. The converter script
"menus.qsc" turns the Targa files into sprite files in the menu folder and
makes the packs every menu set loads: the main pack, the mission sprites and the loading screen's
pack (the language folders' text packs are content/language's) and the menus' sound bank (the
music, the highlight's and the choice's sounds, synthesised by content/tools/soundgen.py); it
compiles the main and in-game menus' scripts (copied there first), as the game reads compiled
scripts only.

Usage: make_menus.py <folder>   (writes the pictures and menus.qsc there; the converter then
writes the game's files below <folder>/game)
"""
import os
import sys
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
import soundgen  # noqa: E402

# The menus' sounds by the names the menus play them under: (kind, seed).
MENU_SOUNDS = {'menu_music': ('menutune', 1), 'menu_high': ('blip', 1), 'menu_sel': ('select', 1)}

# The colours the whole-program test probes for (R, G, B).
BACKGROUND_TOP = (16, 40, 96)
BACKGROUND_BOTTOM = (8, 12, 40)
BUTTON_EDGE = (200, 200, 220)
CARRET = (120, 160, 240)


def background(path):
    # Textures are powers of two: the picture is 1024 by 512, of which the display shows the
    # top-left 640 by 480.
    width, height = 1024, 512
    image = Image.new('RGB', (width, height))
    pixels = image.load()
    for y in range(height):
        t = min(y, 479) / 479
        colour = tuple(int(a + (b - a) * t) for a, b in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM))
        for x in range(width):
            pixels[x, y] = colour
    image.save(path, quality=95)


def pointer(path):
    image = Image.new('RGBA', (16, 16), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(16):
        for x in range(y // 2 + 1):
            pixels[x, y] = (255, 255, 255, 255) if x in (0, y // 2) or y == 15 else (40, 40, 40, 255)
    image.save(path)


def button_pieces(folder):
    # 8 by 8 corners, 8-pixel edges: a light border one pixel wide on the outer side.
    size = 8
    for piece in range(1, 9):
        image = Image.new('RGBA', (size, size), (0, 0, 0, 0))
        pixels = image.load()
        for y in range(size):
            for x in range(size):
                top, bottom, left, right = y == 0, y == size - 1, x == 0, x == size - 1
                edge = {1: top or left, 2: top, 3: top or right, 4: right, 5: bottom or right, 6: bottom,
                        7: bottom or left, 8: left}[piece]
                if edge:
                    pixels[x, y] = BUTTON_EDGE + (255,)
        image.save(os.path.join(folder, 'button_%d.tga' % piece))


def widget_sprites(folder):
    """The value widgets' pieces: "slider" (a horizontal slide bar: left and right arrows and the
    carret), "slidevert" (the lists' scroll bar: up and down arrows and the carret) and "arrow"
    (a list box's left and right arrows), all light on transparent."""
    def arrow(direction, size=12):
        image = Image.new('RGBA', (size, size), (0, 0, 0, 0))
        pixels = image.load()
        for i in range(size // 2):
            for j in range(i + 1):
                # A triangle pointing the way the arrow goes, its tip at the middle of that side.
                a, b = size // 2 + j - 1, size // 2 - j
                for k in (a, b):
                    x, y = {'left': (i + 2, k), 'right': (size - 3 - i, k), 'up': (k, i + 2),
                            'down': (k, size - 3 - i)}[direction]
                    if 0 <= x < size and 0 <= y < size:
                        pixels[x, y] = BUTTON_EDGE + (255,)
        return image

    def carret(width, height):
        return Image.new('RGBA', (width, height), CARRET + (255,))

    pieces = {'slider_1': arrow('left'), 'slider_2': arrow('right'), 'slider_3': carret(8, 12),
              'slidevert_1': arrow('up'), 'slidevert_2': arrow('down'), 'slidevert_3': carret(12, 8),
              'arrow_1': arrow('left'), 'arrow_2': arrow('right')}
    for name, image in pieces.items():
        image.save(os.path.join(folder, name + '.tga'))
    return sorted(pieces)


def logo(path, colour):
    Image.new('RGB', (256, 256), colour).save(path, quality=95)


def script(path, widgets):
    lines = [
        '// The converter script of our own menu set (written by make_menus.py).',
        'MakeSprite("pointer.tga", "game/menusystem/main/pointer.spr");',
    ]
    lines += ['MakeSprite("button_%d.tga", "game/menusystem/main/button_%d.spr");' % (i, i) for i in range(1, 9)]
    lines += ['MakeSprite("%s.tga", "game/menusystem/main/%s.spr");' % (name, name) for name in widgets]
    # The in-game menu's own folder: the cursor and the buttons' pieces, without the main menu's
    # background picture (a menu loads every picture of its folder).
    lines += ['MakeSprite("pointer.tga", "game/menusystem/ingame/pointer.spr");']
    lines += ['MakeSprite("button_%d.tga", "game/menusystem/ingame/button_%d.spr");' % (i, i) for i in range(1, 9)]

    def pack(target, name, text):
        return ['BeginResource("%s");' % target, 'AddStringResource("STRING:%s", "%s");' % (name, text),
                'EndResource();']

    lines += pack('game/menusystem/main/menu.res', 'MENU', 'main menu')
    lines += pack('game/menusystem/ingame/menu.res', 'MENU', 'in-game menu')
    lines += pack('game/menusystem/missionsprites.res', 'MISSIONSPRITES', 'none')
    lines += pack('game/menusystem/loadingscreen.res', 'LOADINGSCREEN', 'none')
    lines += ['BeginResource("game/menusystem/sound/sounds.res");']
    lines += ['ConvertSoundFileToResource("%s.wav", "LOCAL:menusystem/sound/%s.wav");' % (name, name)
              for name in sorted(MENU_SOUNDS)]
    # The bank's folder lists its entries: the game takes the bank's samples from that list.
    lines += ['AddDirectoryResource("LOCAL:menusystem/sound/");', 'EndResource();']
    # The game reads compiled scripts only: the menus' scripts are compiled beside their sources.
    lines += ['CompileScript("game/menusystem/mainmenu.qsc");', 'CompileScript("game/menusystem/ingamemenu.qsc");']
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for sub in ['game/menusystem/main', 'game/menusystem/ingame', 'game/menusystem/sound', 'game/screens/intro',
                'game/common/fonts']:
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    background(os.path.join(folder, 'game/menusystem/main/background.jpg'))
    pointer(os.path.join(folder, 'pointer.tga'))
    button_pieces(folder)
    widgets = widget_sprites(folder)
    logo(os.path.join(folder, 'game/screens/intro/veltmoor.jpg'), (180, 40, 40))
    logo(os.path.join(folder, 'game/screens/intro/tervolm.jpg'), (40, 140, 60))
    logo(os.path.join(folder, 'game/menusystem/loading.jpg'), (60, 60, 70))
    for name, (kind, seed) in MENU_SOUNDS.items():
        soundgen.write_wave(os.path.join(folder, name + '.wav'), soundgen.make(kind, seed=seed), 22050)
    script(os.path.join(folder, 'menus.qsc'), widgets)


if __name__ == '__main__':
    main()
