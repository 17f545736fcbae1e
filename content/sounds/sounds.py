"""The game's common sounds, synthesised by content/tools/soundgen.py: footsteps for each ground
sound set of the surface materials (content/gamedata/material/material.qsc names them), body falls,
the cough in smoke and the pain cries of the player and the soldiers, and the weapons' fire,
reload and blow sounds, and the spoken lines of the demo's status messages with their lip-sync
curves. content/levels/make_levels.py writes them into the game's "common/sounds"
folder: the bank "sounds.res" of the samples and the definitions "sounds.qsc" the level load reads.
"""
import os
import sys

import soundgen

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "language"))
import make_language  # noqa: E402

# The ground sound sets: the samples of each surface's steps (soundgen kind), and the materials
# that step on them.
SURFACES = {"concrete": "step_hard", "grass": "step_soft", "wood": "step_wood"}
# Bullet impacts per surface (soundgen kind), three samples each, and the near-miss whizzes.
HITS = {"concrete": "hit_hard", "grass": "hit_soft", "wood": "hit_wood"}
HIT_SAMPLES = 3
WHIZZES = 12
MATERIAL_SURFACE = {"default": "concrete", "concrete": "concrete", "grass": "grass", "wood": "wood"}
STEPS = 4  # samples a surface; a row of eight steps takes them twice

# The definitions: name, sample (kind, seed), volume, fall-off begin and end (metres). Running
# steps are the walking ones louder; the soldiers' pain cries are their own voices.
def definitions():
    rows = []
    for surface, kind in SURFACES.items():
        for n in range(1, STEPS + 1):
            sample = "%s_%d" % (surface, n)
            rows.append(("step_%s_%02d" % (surface, n), sample, (kind, n), 0.5, 2.0, 25.0))
            rows.append(("run_%s_%02d" % (surface, n), sample, (kind, n), 0.8, 3.0, 35.0))
    for n in range(1, 4):
        rows.append(("bodyfall_%02d" % n, "bodyfall_%d" % n, ("bodyfall", n), 0.8, 3.0, 30.0))
    rows.append(("cough", "cough", ("cough", 1), 0.7, 2.0, 20.0))
    for n in range(1, 4):
        rows.append(("player_hit_%d" % n, "player_hit_%d" % n, ("pain", n), 0.9, 2.0, 30.0))
    for n, name in enumerate(("GV_69_03", "GV_70_03", "GV_71_03", "GV_72_03"), 11):
        rows.append((name, name.lower(), ("pain", n), 0.9, 3.0, 40.0))
    rows += [("pistol_fire", "pistol_fire", ("pistol", 1), 1.0, 10.0, 250.0),
             ("rifle_fire", "rifle_fire", ("rifle", 2), 1.0, 15.0, 400.0),
             ("pistol_reload", "pistol_reload", ("reload", 3), 0.6, 2.0, 20.0),
             ("rifle_reload", "rifle_reload", ("reload", 4), 0.7, 2.0, 20.0),
             ("knife_swing", "knife_swing", ("knife", 1), 0.6, 2.0, 15.0),
             ("stab_01", "stab_01", ("stab", 1), 0.8, 2.0, 20.0),
             ("punched_01", "punched_01", ("punch", 1), 0.8, 2.0, 20.0),
             ("punched_02", "punched_02", ("punch", 2), 0.8, 2.0, 20.0)]
    for surface, kind in HITS.items():
        for n in range(1, HIT_SAMPLES + 1):
            rows.append(("bullethit_%s_%02d" % (surface, n), "bullethit_%s_%d" % (surface, n), (kind, n), 0.8, 3.0, 40.0))
    for n in range(WHIZZES):
        rows.append(("whizzby_%02d" % n, "whizzby_%02d" % n, ("whizzby", 20 + n), 0.7, 2.0, 15.0))
    # Explosions: the blast of grenades and bombs, and a blast at the water's surface.
    rows += [("explo_03_l", "explo_03_l", ("explosion", 1), 1.0, 30.0, 600.0),
             ("explo_water", "explo_water", ("explo_water", 2), 1.0, 30.0, 500.0)]
    # The HUD: the chime of a status message on the status screen's lines.
    rows.append(("statusmessage", "statusmessage", ("statusmessage", 1), 0.7, 2.0, 20.0))
    # The mission computer: its keys, static, scrolling hum and error, and the cracked screen.
    rows += [(name, name, (name, n), 0.6, 2.0, 20.0) for n, name in enumerate(
        ("mapcomp_01", "mapcomp_02", "mapcomp_03", "mapcomp_04", "mapcomp_05", "mapcomp_06", "mcbroken_01",
         "mcbroken_02"), 1)]
    # Lifts and elevators: the machinery starting, moving (a loop the objects repeat) and stopping.
    rows += [("lift_start", "lift_start", ("lift_start", 1), 0.7, 3.0, 30.0),
             ("lift_move", "lift_move", ("lift_move", 2), 0.5, 3.0, 30.0),
             ("lift_stop", "lift_stop", ("lift_stop", 3), 0.7, 3.0, 30.0)]
    # Doors and fittings: a lever's and a button's press, a door's latch, slam and creak.
    rows += [("switch_1", "switch_1", ("switch", 1), 0.7, 2.0, 20.0),
             ("button_1", "button_1", ("button", 2), 0.6, 2.0, 15.0),
             ("door_open", "door_open", ("door_open", 3), 0.7, 2.0, 25.0),
             ("door_close", "door_close", ("door_close", 4), 0.9, 3.0, 35.0),
             ("door_move", "door_move", ("door_move", 5), 0.5, 2.0, 15.0)]
    # Sights: the step of a scope's zoom, in and out.
    rows += [("zoom_in", "zoom_in", ("zoom_in", 1), 0.4, 1.0, 8.0),
             ("zoom_out", "zoom_out", ("zoom_out", 2), 0.4, 1.0, 8.0)]
    rows += movement_definitions()
    # The player's damage: the death cries (a random one of three) and an electric fence's spark.
    for n in range(3):
        rows.append(("player_death_%d" % n, "player_death_%d" % n, ("death_cry", n + 1), 1.0, 3.0, 40.0))
    rows.append(("elfence_spark1", "elfence_spark1", ("spark", 1), 0.8, 2.0, 25.0))
    # The soldiers' weapon handling: four ways of bringing a weapon up or lowering it.
    rows += [("changeweapon_%02d" % n, "changeweapon_%02d" % n, ("changeweapon", n), 0.5, 2.0, 20.0) for n in range(1, 5)]
    # Explosives and timed activations: a mine arming, a C4 bomb's tick and last-seconds beep, the
    # mines' and bombs' blast, picking a lock, hacking a terminal, searching a cabinet, placing and
    # defusing a charge.
    rows += [("proxy_arm", "proxy_arm", ("proxy_arm", 1), 0.6, 2.0, 15.0),
             ("tba_c4seconds", "tba_c4seconds", ("c4_tick", 2), 0.5, 2.0, 20.0),
             ("tba_c4seconds2", "tba_c4seconds2", ("c4_beep", 3), 0.8, 3.0, 40.0),
             ("explo_proxy", "explo_proxy", ("explosion", 4), 1.0, 30.0, 600.0),
             ("pickloop", "pickloop", ("pickloop", 5), 0.5, 1.0, 10.0),
             ("pickloop_end", "pickloop_end", ("pickloop_end", 6), 0.6, 1.0, 10.0),
             ("typecomp", "typecomp", ("typecomp", 7), 0.5, 1.0, 10.0),
             ("typecomp_end", "typecomp_end", ("typecomp_end", 8), 0.6, 1.0, 10.0),
             ("tba_searchcab", "tba_searchcab", ("searchcab", 9), 0.5, 1.0, 10.0),
             ("tba_placec4", "tba_placec4", ("c4_place", 10), 0.6, 1.0, 12.0),
             ("tba_c4defuse", "tba_c4defuse", ("c4_defuse", 11), 0.6, 1.0, 12.0)]
    # Weapons lying in the world: taken up, and landing after a throw (one of two).
    rows += [("weaponpickup_1", "weaponpickup_1", ("weapon_pickup", 1), 0.6, 1.0, 12.0),
             ("weapondrop_01", "weapondrop_01", ("weapon_drop", 1), 0.7, 2.0, 25.0),
             ("weapondrop_02", "weapondrop_02", ("weapon_drop", 2), 0.7, 2.0, 25.0)]
    rows += alarm_definitions()
    rows += multiplayer_definitions()
    return rows


# Alarms and cameras: the siren of the alarm lights, a camera's short and long beeps (the long one
# of a fallen friend lower), its motor and its blast, the generator's hum and its stop. The objects
# start a sound again once it has ended, so none of them loops.
def alarm_definitions():
    return [("alarm_siren", "alarm_siren", ("siren", 1), 0.9, 10.0, 150.0),
            ("camera_beep_s", "camera_beep_s", ("camera_beep_s", 1), 0.5, 2.0, 20.0),
            ("camera_beep_l", "camera_beep_l", ("camera_beep_l", 2), 0.6, 2.0, 25.0),
            ("camera_beep_al", "camera_beep_al", ("camera_beep_al", 3), 0.6, 2.0, 25.0),
            ("camera_move", "camera_move", ("camera_move", 4), 0.3, 1.0, 10.0),
            ("explo_camera", "explo_camera", ("explosion", 5), 0.9, 15.0, 300.0),
            ("generator_hum", "generator_hum", ("generator_hum", 6), 0.6, 3.0, 30.0),
            ("generator_off", "generator_off", ("generator_off", 7), 0.7, 3.0, 40.0)]


# Multiplayer: the spawn cost's cue while the player waits to spawn (01 he cannot pay it, 02 he
# can); a hit on another player ("player_hit_1".."_3") uses the pain cries above.
def multiplayer_definitions():
    return [("respawn_01", "respawn_01", ("respawn_denied", 1), 0.6, 1.0, 10.0),
            ("respawn_02", "respawn_02", ("respawn_ready", 1), 0.6, 1.0, 10.0)]


# The player's movement: splashes into water, ladder rungs, swimming strokes, each surface's
# landing, the jump, the crawl, the wires, the fence and the hard landings' grunts.
LANDINGS = {"concrete": "land_hard", "grass": "land_soft", "wood": "land_wood"}


def movement_definitions():
    rows = [("water_land_01", "water_land_01", ("splash_light", 1), 0.7, 2.0, 25.0),
            ("water_land_02", "water_land_02", ("splash_deep", 2), 0.9, 3.0, 35.0),
            ("jump_1", "jump_1", ("jump", 1), 0.5, 1.0, 10.0),
            ("crawl_loop", "crawl_loop", ("crawl", 1), 0.4, 1.0, 10.0),
            ("wire_slide_1", "wire_slide_1", ("wire_slide", 1), 0.7, 2.0, 25.0),
            ("wire_drag_1", "wire_drag_1", ("wire_drag", 1), 0.5, 1.0, 12.0),
            ("wire_drag_2", "wire_drag_2", ("wire_drag", 2), 0.5, 1.0, 12.0),
            ("tba_fenceclimb", "tba_fenceclimb", ("fence", 1), 0.7, 2.0, 25.0)]
    for n in range(1, 5):
        rows.append(("walk_ladder_%d" % n, "walk_ladder_%d" % n, ("ladder", n), 0.6, 2.0, 20.0))
        rows.append(("swim_%02d" % n, "swim_%02d" % n, ("swim", n), 0.5, 2.0, 20.0))
    for surface, kind in LANDINGS.items():
        rows.append(("land_%s" % surface, "land_%s" % surface, (kind, 1), 0.8, 2.0, 30.0))
    for n in range(1, 4):
        rows.append(("player_fall_%d" % n, "player_fall_%d" % n, ("fall_grunt", n), 0.9, 2.0, 30.0))
    # Glass and grenades: three panes breaking, a grenade's lever and its bounce on the ground.
    rows += [("glass_crush_%d" % n, "glass_crush_%d" % n, ("glass_crush", n), 0.9, 4.0, 60.0) for n in range(1, 4)]
    rows += [("grenade_tick", "grenade_tick", ("grenade_tick", 1), 0.5, 1.0, 10.0),
             ("grenade_bnc_1", "grenade_bnc_1", ("grenade_bounce", 1), 0.7, 2.0, 30.0)]
    return rows


def define_line(name, sample, volume, begin, end):
    """The definitions script's line of a sound that plays once."""
    return 'DefineSound("%s", "%s", 0, 0, 0, %.2f, %.1f, %.1f, -1, -1, -1, -1, FALSE);' % (name, sample, volume, begin, end)


# ---- spoken lines: the status messages' voices ---------------------------------------------------
# Each voice is a definition of its own name, spoken by espeak-ng from the English text of a key of
# the messages' table, with the lip-sync curve of the same name beside it in the bank (the game finds
# a sound's curve by the definition's name): the loudness over a window of LIPSYNC_WINDOW seconds,
# closed below LIPSYNC_THRESHOLD of the loudest, made by the converter one value a tick.
VOICES = {"voice_note": "demo/note"}
LIPSYNC_WINDOW = 0.08
LIPSYNC_THRESHOLD = 0.15


def english_messages():
    """The English text of every key of content/language/messages.tsv."""
    here = os.path.dirname(os.path.abspath(__file__))
    rows = make_language.read_table(os.path.join(here, "..", "language", "messages.tsv"))
    return {row[0]: row[make_language.COLUMNS["ENGLISH"]] for row in rows}


def voice_texts():
    """The English line of each voice, read from content/language/messages.tsv."""
    english = english_messages()
    missing = [key for key in VOICES.values() if key not in english]
    if missing:
        raise SystemExit("sounds: no text for the voice keys %s" % ", ".join(missing))
    return {name: english[key] for name, key in VOICES.items()}


def write_voices(work, prefix):
    """The voices' samples (in work), their definition lines and the converter's lines that pack
    each sample and its lip-sync curve into the bank being made."""
    lines, pack = [], []
    for name, text in sorted(voice_texts().items()):
        path = os.path.join(work, "sound_%s.wav" % name)
        soundgen.write_wave(path, soundgen.speak(text), 22050)
        lines.append(define_line(name, name, 1.0, 5.0, 40.0))
        pack.append('ConvertSoundFileToResource("%s", "%s%s.wav");' % (path, prefix, name))
        pack.append('ConvertSoundFileToLipsyncResource("%s", "%s%s.syn", %g, %g);' % (
            path, prefix, name, LIPSYNC_WINDOW, LIPSYNC_THRESHOLD))
    return lines, pack


# ---- the guards' lines: what a squad member says, in two voices ---------------------------------
# Each line's sound is its name, "_" and the voice number in two digits ("GV_26_02"); a guard keeps
# one of the two voices. The texts are ours.
GUARD_LINES = {
    "GV_01": "Hurry up!", "GV_02": "Move it, move it!",
    "GV_05": "Understood.", "GV_06": "Copy that.", "GV_07": "Roger.",
    "GV_11": "Hold this area.", "GV_13": "Search the area.",
    "GV_15": "Sound the alarm!", "GV_16": "Raise the alarm!", "GV_17": "Alarm! Alarm!",
    "GV_19": "Get on that gun!",
    "GV_26": "There he is!", "GV_27": "I see him!",
    "GV_30": "Found him!", "GV_31": "Over here, he is here!",
    "GV_34": "Intruder!", "GV_35": "We have company!", "GV_36": "Contact!",
    "GV_40": "Shots fired!", "GV_41": "Was that a gunshot?",
    "GV_47": "What was that?", "GV_48": "Did you hear that?",
    "GV_49": "Stop right there!",
    "GV_60": "Man down!",
    "GV_62": "Engaging!", "GV_63": "Open fire!", "GV_64": "Take him down!", "GV_66": "Fire!",
    "GV_75": "Grenade!", "GV_76": "Grenade, get down!",
    "GV_80": "I lost him.", "GV_81": "Where did he go?", "GV_82": "He is gone.",
    "GV_84": "Take cover!",
    "GV_87": "Back to your posts.", "GV_88": "All clear.", "GV_89": "Nothing here.", "GV_90": "As you were.",
    "GV_91": "False alarm.", "GV_92": "Must have been the wind.", "GV_93": "Just my nerves.",
    "GV_94": "Nothing to see.",
}
GUARD_VOICE_COUNT = 2


def write_guard_voices(work, prefix):
    """The guards' lines in both voices: their samples (in work), definition lines and the
    converter's packing lines."""
    lines, pack = [], []
    for name, text in sorted(GUARD_LINES.items()):
        for number in range(1, GUARD_VOICE_COUNT + 1):
            sound = "%s_%02d" % (name, number)
            path = os.path.join(work, "sound_%s.wav" % sound)
            soundgen.write_wave(path, soundgen.guard_voice(text, number), 22050)
            lines.append(define_line(sound, sound, 1.0, 5.0, 40.0))
            pack.append('ConvertSoundFileToResource("%s", "%s%s.wav");' % (path, prefix, sound))
    return lines, pack


# ---- the squad's alarm runner -------------------------------------------------------------------
# The one fixed line a squad has a member say as he runs to the alarm trigger (its own sound name,
# not one of the two-voice lines above); spoken in voice 1.
SQUAD_ALARM_LINE = ("gv_22_03", "I am on the alarm!")


def write_squad_alarm_line(work, prefix):
    """The alarm runner's line: its sample (in work), definition line and packing line."""
    sound, text = SQUAD_ALARM_LINE
    path = os.path.join(work, "sound_%s.wav" % sound)
    soundgen.write_wave(path, soundgen.guard_voice(text, 1), 22050)
    return [define_line(sound, sound, 1.0, 5.0, 40.0)], ['ConvertSoundFileToResource("%s", "%s%s.wav");' % (
        path, prefix, sound)]


# ---- the radio: the players' messages in three voices, the automatic ones in the HUD's voice ----
# A message's sound key "mpr_X_Y" (content/language/messages.tsv) is played as "mpr<voice>_X_Y" in
# the sender's voice; any other key names its own sample.
RADIO_VOICES = 3


def write_radio_voices(work, prefix):
    """The radio messages' samples (in work), definition lines and the converter's packing lines."""
    english = english_messages()
    lines, pack = [], []
    for key, sound in sorted(english.items()):
        if not key.startswith("radio/SOUND_"):
            continue
        text = english.get(key.replace("SOUND", "TEXT"), "")
        if not text:
            raise SystemExit("sounds: no text for the radio sound %s" % key)
        voiced = sound.split("_")
        if voiced[0] == "mpr" and len(voiced) == 3 and voiced[1].isdigit() and voiced[2].isdigit():
            samples = [("mpr%d_%s_%s" % (n, voiced[1], voiced[2]), soundgen.radio_voice(text, n))
                       for n in range(1, RADIO_VOICES + 1)]
        else:
            samples = [(sound, soundgen.speak(text))]
        for name, data in samples:
            path = os.path.join(work, "sound_%s.wav" % name)
            soundgen.write_wave(path, data, 22050)
            lines.append(define_line(name, name, 1.0, 5.0, 40.0))
            pack.append('ConvertSoundFileToResource("%s", "%s%s.wav");' % (path, prefix, name))
    return lines, pack


def material_sounds(material):
    """The 30 sound names of a material's definition, in its order: eight walking steps, eight
    running ones, the landing, three body falls, the rain, six bullet hits, two grenade hits and
    the further name (the sounds not made yet stay empty)."""
    surface = MATERIAL_SURFACE[material]
    walk = ["step_%s_%02d" % (surface, 1 + n % STEPS) for n in range(8)]
    run = ["run_%s_%02d" % (surface, 1 + n % STEPS) for n in range(8)]
    hits = ["bullethit_%s_%02d" % (surface, 1 + n % HIT_SAMPLES) for n in range(6)]
    return walk + run + ["land_%s" % surface] + ["bodyfall_%02d" % n for n in range(1, 4)] + [""] + hits + [""] * 3


def write(folder, work):
    """The samples (in work), the definitions script (in folder) and the lines of the converter's
    script that pack the samples into folder's bank, the folder being "common/sounds" of the
    game's tree."""
    os.makedirs(folder, exist_ok=True)
    lines = ["// The game's common sounds (made by content/sounds/sounds.py)."]
    samples = {}
    for name, sample, (kind, seed), volume, begin, end in definitions():
        samples[sample] = (kind, seed)
        lines.append(define_line(name, sample, volume, begin, end))
    # ---- vehicles: the jeep's engine, a loop the car plays while it lives ----
    samples["engine_jeep"] = ("engine_jeep", 1)
    lines.append(define_line("engine_jeep", "engine_jeep", 0.7, 4.0, 60.0).replace("FALSE);", "TRUE);"))
    # ---- trains: the running loops of a locomotive with wagons and of one alone ----
    for name in ("train_loop_1", "train_loop_2"):
        samples[name] = (name, 1)
        lines.append(define_line(name, name, 0.8, 6.0, 120.0).replace("FALSE);", "TRUE);"))
    # ---- aircraft: the helicopter's rotor and the plane's engine, loops they play while they fly ----
    for name in ("helicopter_1", "su27"):
        samples[name] = (name, 1)
        lines.append(define_line(name, name, 0.9, 10.0, 250.0).replace("FALSE);", "TRUE);"))
    prefix = "LOCAL:common/sounds/"
    voice_lines, pack = write_voices(work, prefix)
    lines += voice_lines
    guard_lines, guard_pack = write_guard_voices(work, prefix)
    lines += guard_lines
    pack += guard_pack
    alarm_lines, alarm_pack = write_squad_alarm_line(work, prefix)
    lines, pack = lines + alarm_lines, pack + alarm_pack
    radio_lines, radio_pack = write_radio_voices(work, prefix)
    lines, pack = lines + radio_lines, pack + radio_pack
    with open(os.path.join(folder, "sounds.qsc"), "w") as handle:
        handle.write("\n".join(lines) + "\n")
    pack.insert(0, 'BeginResource("common/sounds/sounds.res");')
    for sample, (kind, seed) in sorted(samples.items()):
        path = os.path.join(work, "sound_%s.wav" % sample)
        soundgen.write_wave(path, soundgen.make(kind, seed=seed), 22050)
        pack.append('ConvertSoundFileToResource("%s", "%s%s.wav");' % (path, prefix, sample))
    pack += ['AddDirectoryResource("%s");' % prefix, 'EndResource();']
    return pack
