#!/usr/bin/python3
"""Writes the authoring pictures of our own small menu set and the converter script that packs them.

Pictures (Targa, drawn here): the cursor "pointer.tga", the eight pieces of the button frame
"button_1.tga" .. "button_8.tga" (corners and edges, clockwise from the top-left), the glow that
lights the highlighted button's label ("glow.tga"), the arrows and carrets of the slide bars, scroll
bars and list boxes; the main screen's background, the intro's two logo pictures (the studio's
and the publisher's, each with the game's name, lettered in DejaVu Sans from Debian's
fonts-dejavu-core, licence in content/fonts/LICENSE) and the loading screen's picture as JPEG files; the in-game
menu's pictures of the multiplayer skins (bodies and faces) for its lobby screens. The converter script
"menus.qsc" turns the Targa files into sprite files in the menu folder and
makes the packs every menu set loads: the main pack, the mission sprites and the loading screen's
pack (the language folders' text packs are content/language's) and the menus' sound bank (the
music, the highlight's and the choice's sounds, synthesised by content/tools/soundgen.py); it
compiles the main and in-game menus' scripts (copied there first), as the game reads compiled
scripts only.

Usage: make_menus.py <folder>   (writes the pictures and menus.qsc there; the converter then
writes the game's files below <folder>/game)
"""
import math
import os
import sys
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'humans'))
import soundgen  # noqa: E402
import humans  # noqa: E402  (the multiplayer skins' outfits and faces)

# The menus' sounds by the names the menus play them under: (kind, seed).
MENU_SOUNDS = {'menu_music': ('menutune', 1), 'menu_high': ('blip', 1), 'menu_sel': ('select', 1)}
# The key binding table's: a click for each of the seven key sounds, a cell chosen, a wait cancelled.
MENU_SOUNDS.update({'menu_k%02d' % n: ('keyclick', n) for n in range(1, 8)})
MENU_SOUNDS.update({'menu_sel2': ('keyselect', 1), 'menu_cancel': ('keycancel', 1)})

# The game's name as the intro's logos letter it.
GAME_TITLE = 'ZUL2'
GAME_SUBTITLE = 'TARNWAKE'
FONT_BOLD = '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'
FONT_PLAIN = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'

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


def lobby_pictures(folder):
    """The pictures the lobby's skin screen shows of the multiplayer skins, in the colours the
    humans' generator gives them (content/humans/humans.py): a body picture of each outfit
    ("holst1_1body": a standing figure, head, arms and legs, in the outfit with the first face's
    tones) and a face picture of each outfit and face ("holst1_1face02": head and shoulders, the
    face's skin and hair over the outfit's collar), on transparent ground. The names made."""
    names = []
    faces = humans.MP_FACES
    for team, skins in sorted(humans.MP_SKINS.items()):
        for skin, outfit in skins:
            tones = dict(outfit, **faces[0])
            image = Image.new('RGBA', (64, 128), (0, 0, 0, 0))
            draw = ImageDraw.Draw(image)
            draw.rectangle((20, 98, 30, 118), fill=tones['trousers'] + (255,))       # legs
            draw.rectangle((34, 98, 44, 118), fill=tones['trousers'] + (255,))
            draw.rectangle((18, 118, 30, 124), fill=tones['boots'] + (255,))         # boots
            draw.rectangle((34, 118, 46, 124), fill=tones['boots'] + (255,))
            draw.rectangle((18, 40, 46, 98), fill=tones['jacket'] + (255,))          # torso
            draw.rectangle((8, 42, 17, 86), fill=tones['jacket'] + (255,))           # arms
            draw.rectangle((47, 42, 56, 86), fill=tones['jacket'] + (255,))
            draw.ellipse((8, 86, 17, 95), fill=tones['skin'] + (255,))               # hands
            draw.ellipse((47, 86, 56, 95), fill=tones['skin'] + (255,))
            draw.rectangle((28, 32, 36, 40), fill=tones['skin'] + (255,))            # neck
            draw.ellipse((21, 8, 43, 34), fill=tones['skin'] + (255,))               # head
            draw.chord((21, 6, 43, 26), 180, 360, fill=tones['hair'] + (255,))       # hair
            name = '%s1_1body' % skin
            image.save(os.path.join(folder, name + '.tga'))
            names.append(name)
            for number, face in enumerate(faces, 1):
                tones = dict(outfit, **face)
                image = Image.new('RGBA', (64, 64), (0, 0, 0, 0))
                draw = ImageDraw.Draw(image)
                draw.pieslice((4, 46, 60, 90), 180, 360, fill=tones['jacket'] + (255,))  # shoulders
                draw.rectangle((26, 40, 38, 50), fill=tones['skin'] + (255,))            # neck
                draw.ellipse((16, 8, 48, 46), fill=tones['skin'] + (255,))               # face
                draw.chord((15, 4, 49, 30), 180, 360, fill=tones['hair'] + (255,))       # hair
                for x in (24, 36):
                    draw.rectangle((x, 24, x + 4, 27), fill=(30, 26, 24, 255))           # eyes
                draw.line((27, 37, 37, 37), fill=(120, 50, 44, 255), width=2)            # mouth
                name = '%s1_1face%02d' % (skin, number)
                image.save(os.path.join(folder, name + '.tga'))
                names.append(name)
    return names


def glow(path):
    """The highlighted label's glow: the menu text draws it added over the button, from 0.4 of the
    label's width before it to 0.4 after and a fifth of its height above and below, at a fifth of
    the highlight colour. A soft white panel: full in the middle, fading out towards the edges."""
    width, height = 64, 32
    image = Image.new('RGBA', (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            # Distance outside the inner panel, as a share of the margin (0 inside, 1 at the edge).
            dx = max(0.0, abs(x + 0.5 - width / 2) - width * 0.3) / (width * 0.2)
            dy = max(0.0, abs(y + 0.5 - height / 2) - height * 0.2) / (height * 0.3)
            v = max(0.0, 1.0 - math.hypot(dx, dy))
            level = int(255 * v * v * (3 - 2 * v))
            pixels[x, y] = (level, level, level, level)
    image.save(path)


def logo(path, colour, maker, tagline, emblem):
    """An intro logo: the maker's name and emblem ('peak': a peak in a ring, 'gem': a diamond around
    a square) over a dark field in its colour, the game's name below. Drawn at 1280 by 960 (the 640 by 480 display, twice) and scaled to 1024 by 512, a texture
    of powers of two that the intro stretches over the whole display."""
    width, height = 1280, 960
    dark = tuple(c // 6 for c in colour)
    image = Image.new('RGB', (width, height), dark)
    draw = ImageDraw.Draw(image)
    # A soft light behind the emblem.
    halo = Image.new('L', (width, height))
    ImageDraw.Draw(halo).ellipse((width // 2 - 420, 120, width // 2 + 420, 620), fill=255)
    halo = halo.filter(ImageFilter.GaussianBlur(120))
    image.paste(Image.new('RGB', (width, height), tuple(c // 2 for c in colour)), (0, 0), halo)
    cx, cy, r = width // 2, 300, 130
    if emblem == 'peak':
        draw.ellipse((cx - r, cy - r, cx + r, cy + r), outline=colour, width=26)
        draw.polygon([(cx, cy - r + 40), (cx + 70, cy + 60), (cx - 70, cy + 60)], fill=colour)
    else:
        draw.polygon([(cx, cy - r), (cx + r, cy), (cx, cy + r), (cx - r, cy)], outline=colour, width=26)
        draw.rectangle((cx - 45, cy - 45, cx + 45, cy + 45), fill=colour)

    def centred(text, font, y, fill):
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        draw.text(((width - (right - left)) // 2 - left, y - top), text, font=font, fill=fill)

    centred(maker, ImageFont.truetype(FONT_BOLD, 96), 470, (235, 235, 240))
    centred(tagline, ImageFont.truetype(FONT_PLAIN, 40), 590, tuple(min(255, c + 60) for c in colour))
    draw.line((width // 2 - 300, 680, width // 2 + 300, 680), fill=(200, 200, 210), width=3)
    centred(GAME_TITLE, ImageFont.truetype(FONT_BOLD, 120), 710, (255, 255, 255))
    centred(GAME_SUBTITLE, ImageFont.truetype(FONT_PLAIN, 48), 860, (210, 210, 220))
    image.resize((1024, 512), Image.LANCZOS).save(path, quality=92)


def script(path, widgets, lobby):
    lines = [
        '// The converter script of our own menu set (written by make_menus.py).',
        'MakeSprite("pointer.tga", "game/menusystem/main/pointer.spr");',
    ]
    lines += ['MakeSprite("button_%d.tga", "game/menusystem/main/button_%d.spr");' % (i, i) for i in range(1, 9)]
    lines += ['MakeSprite("glow.tga", "game/menusystem/main/glow.spr");']
    lines += ['MakeSprite("%s.tga", "game/menusystem/main/%s.spr");' % (name, name) for name in widgets]
    # The in-game menu's own folder: the cursor and the buttons' pieces, without the main menu's
    # background picture (a menu loads every picture of its folder).
    lines += ['MakeSprite("pointer.tga", "game/menusystem/ingame/pointer.spr");']
    lines += ['MakeSprite("button_%d.tga", "game/menusystem/ingame/button_%d.spr");' % (i, i) for i in range(1, 9)]
    lines += ['MakeSprite("glow.tga", "game/menusystem/ingame/glow.spr");']
    # The lobby's pictures of the skins, for the in-game menu's skin screen.
    lines += ['MakeSprite("%s.tga", "game/menusystem/ingame/%s.spr");' % (name, name) for name in lobby]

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


def congratulations(path):
    """The picture at the end of the campaign, under the last mission's score: a dark field with a
    soft light across its middle, the word of congratulation above and the game's name below it
    (1024 by 512, stretched over the display like the logos)."""
    width, height = 1280, 960
    image = Image.new('RGB', (width, height), (14, 18, 34))
    halo = Image.new('L', (width, height))
    ImageDraw.Draw(halo).ellipse((80, 200, width - 80, 760), fill=255)
    halo = halo.filter(ImageFilter.GaussianBlur(140))
    image.paste(Image.new('RGB', (width, height), (40, 52, 96)), (0, 0), halo)
    draw = ImageDraw.Draw(image)

    def centred(text, font, y, fill):
        left, top, right, bottom = draw.textbbox((0, 0), text, font=font)
        draw.text(((width - (right - left)) // 2 - left, y - top), text, font=font, fill=fill)

    centred('CONGRATULATIONS', ImageFont.truetype(FONT_BOLD, 100), 60, (235, 215, 140))
    centred(GAME_TITLE + ' ' + GAME_SUBTITLE, ImageFont.truetype(FONT_PLAIN, 48), 860, (200, 200, 215))
    image.resize((1024, 512), Image.LANCZOS).save(path, quality=92)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for sub in ['game/menusystem/main', 'game/menusystem/ingame', 'game/menusystem/sound', 'game/screens/intro',
                'game/common/fonts']:
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    background(os.path.join(folder, 'game/menusystem/main/background.jpg'))
    pointer(os.path.join(folder, 'pointer.tga'))
    button_pieces(folder)
    glow(os.path.join(folder, 'glow.tga'))
    widgets = widget_sprites(folder)
    logo(os.path.join(folder, 'game/screens/intro/veltmoor.jpg'), (190, 50, 45), 'VELTMOOR', 'INTERACTIVE', 'peak')
    logo(os.path.join(folder, 'game/screens/intro/tervolm.jpg'), (45, 150, 70), 'TERVOLM', 'GAMES', 'gem')
    congratulations(os.path.join(folder, 'game/screens/intro/congratulations.jpg'))
    Image.new('RGB', (256, 256), (60, 60, 70)).save(os.path.join(folder, 'game/menusystem/loading.jpg'), quality=95)
    for name, (kind, seed) in MENU_SOUNDS.items():
        soundgen.write_wave(os.path.join(folder, name + '.wav'), soundgen.make(kind, seed=seed), 22050)
    lobby = lobby_pictures(folder)
    script(os.path.join(folder, 'menus.qsc'), widgets, lobby)


if __name__ == '__main__':
    main()
