#!/usr/bin/env python3
"""Speech corpus of the SILK codec's table design and of its analysis tests.

Two sets, made here from fixed texts and seeds so that every run yields the same samples:
  train    sentences spoken by festival's Debian voices (HTS slt, the 16 kHz LPC diphone voices
           kal and ked) and by eight espeak-ng voices in English, German, French and Spanish;
  heldout  other sentences, partly by other voices, for the tests only.
Each utterance is spoken once, converted by sox to 8, 12, 16 and 24 kHz, brought to a level drawn
from a seeded generator, padded to whole 20 ms frames and laid out with seeded pauses between
utterances; a little shaped noise (about -60 dBFS) is added to the whole stream.

The audio is never committed: it is made into a cache folder (under the build folder) named by a
hash of everything that defines it, and reused while that hash holds.

  silk_corpus.py --cache DIR [--set train|heldout]   makes the set if needed, prints its folder

A set's folder holds <rate>.raw (16-bit little-endian mono) for each rate, and manifest.txt: one
line per utterance, "start_ms duration_ms voice language", times in the assembled stream.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.signal as sig

RATES = (8000, 12000, 16000, 24000)
VERSION = 1

EN_TRAIN = [
    "The old lighthouse keeper climbed the stairs every evening at dusk.",
    "A cold wind swept across the harbour and rattled the windows.",
    "Please bring the green folder to the meeting on the third floor.",
    "She poured a cup of tea and watched the rain on the garden path.",
    "The children built a tall tower of wooden blocks in the hall.",
    "Every morning the baker opens his shop before the sun comes up.",
    "We missed the last train and had to walk home through the park.",
    "The farmer counted forty sheep grazing near the stone wall.",
    "His voice was calm, but his hands were shaking on the table.",
    "Turn left at the bridge and follow the river for two miles.",
    "The museum will close early on Friday for a private event.",
    "A small boat drifted slowly towards the rocky shore.",
    "The recipe calls for two eggs, a little butter and some flour.",
    "They painted the fence bright yellow during the summer holidays.",
    "Our neighbour plays the violin late into the night.",
    "The pilot announced that we would land in twenty minutes.",
    "Heavy snow closed the mountain road for most of the week.",
    "I found an old photograph hidden inside a library book.",
    "The engineer checked every valve before starting the pump.",
    "Bright stars filled the sky above the quiet desert camp.",
    "Could you repeat the question a little more slowly, please?",
    "The orchestra tuned their instruments while the crowd grew silent.",
    "A thick fog rolled in from the sea just after midnight.",
    "The shop sells fresh fish, bread, and cheese from the valley.",
    "My brother fixed the bicycle with a hammer and a piece of wire.",
    "The teacher wrote a long list of words on the blackboard.",
    "Thunder echoed through the valley as the storm moved closer.",
    "The committee will vote on the new proposal next Tuesday.",
    "Wild horses ran along the beach at the edge of the water.",
    "He kept the letters in a wooden box under his bed.",
    "The soup was too hot, so we waited a few minutes.",
    "Seven ducks swam in a line across the little pond.",
    "The doctor told him to rest and drink plenty of water.",
    "A loud bell rang to mark the end of the school day.",
    "The garden was full of roses, tulips and tall sunflowers.",
    "We drove through the night and reached the coast at dawn.",
    "The clock on the tower has not worked for many years.",
    "She laughed when the puppy stole her shoe and ran away.",
    "The market square was crowded with people and music.",
    "Nobody knew who had left the basket of apples at the door.",
    "The train to the north leaves from platform number nine.",
    "Warm light spilled out of the kitchen onto the snow.",
    "He measured the board twice before cutting it in half.",
    "The river rose quickly after three days of heavy rain.",
    "Our team practised every afternoon for the final match.",
]
DE_TRAIN = [
    "Der Zug nach Hamburg hat heute leider eine Stunde Verspätung.",
    "Im Garten blühen im Frühling viele bunte Blumen.",
    "Kannst du mir bitte das Salz und den Pfeffer reichen?",
    "Am Wochenende fahren wir mit dem Fahrrad an den See.",
    "Die Kinder spielen nach der Schule im großen Park.",
    "Mein Großvater erzählt gern Geschichten aus seiner Jugend.",
    "Der Bäcker verkauft jeden Morgen frisches Brot und Brötchen.",
    "Es regnet schon seit drei Tagen ohne Pause.",
    "Wir treffen uns um acht Uhr vor dem alten Rathaus.",
    "Die Katze schläft am liebsten auf dem warmen Sofa.",
    "Das Konzert beginnt pünktlich um zwanzig Uhr.",
    "Im Winter liegt in den Bergen oft sehr viel Schnee.",
]
FR_TRAIN = [
    "Le petit chat dort tranquillement au soleil sur la terrasse.",
    "Nous avons visité un vieux château au bord de la rivière.",
    "Il fait très froid ce matin, prends ton manteau.",
    "La boulangerie du coin vend les meilleurs croissants du quartier.",
    "Les enfants jouent au ballon dans la cour de l'école.",
    "Mon frère travaille dans un grand hôpital à Lyon.",
    "Le marché ouvre tous les samedis sur la place du village.",
    "Elle a lu trois livres pendant ses vacances d'été.",
    "Le train pour Marseille part dans dix minutes.",
    "Nous dînons souvent en famille le dimanche soir.",
    "Le vent souffle fort sur la côte bretonne.",
    "Peux-tu fermer la fenêtre, s'il te plaît?",
]
ES_TRAIN = [
    "El tren sale de la estación a las ocho de la mañana.",
    "Mi abuela prepara una sopa deliciosa todos los domingos.",
    "Los niños juegan en la playa hasta que se pone el sol.",
    "Por favor, cierra la puerta cuando salgas de casa.",
    "La biblioteca del pueblo tiene muchos libros antiguos.",
    "Hace mucho calor en la ciudad durante el verano.",
    "Vamos a cenar en un restaurante cerca del puerto.",
    "El perro corre feliz por el campo verde.",
]

EN_HELDOUT = [
    "The carpenter sanded the table until it was smooth as glass.",
    "A flock of geese flew south over the frozen lake.",
    "Remember to water the plants while I am away next week.",
    "The captain ordered the crew to lower the heavy sails.",
    "Fresh paint covered the walls of the narrow hallway.",
    "We listened to the radio while driving along the coast.",
    "The library lends books, maps and old recordings.",
    "His grandmother knitted a warm scarf for the winter.",
    "The bus was late again because of the roadworks downtown.",
    "Tiny fish darted between the rocks in the clear stream.",
    "The judge asked the witness to speak a little louder.",
    "Golden leaves fell from the trees along the avenue.",
]
DE_HELDOUT = [
    "Der Hund bellt laut, wenn jemand an der Tür klingelt.",
    "Morgen besuchen wir unsere Freunde in München.",
    "Das Wasser im Fluss ist im Sommer angenehm warm.",
    "Bitte schreib mir eine Nachricht, wenn du angekommen bist.",
]
FR_HELDOUT = [
    "Le musée est fermé le lundi pendant tout l'hiver.",
    "Ils ont planté des pommiers derrière la maison.",
    "La pluie a commencé juste avant le départ du bateau.",
    "Je voudrais un café et un verre d'eau, s'il vous plaît.",
]

FESTIVAL = {
    "slt": "(voice_cmu_us_slt_arctic_hts)",
    "kal": "(voice_kal_diphone)",
    "ked": "(voice_ked_diphone)",
}


def plan(name):
    """The utterances of a set: (engine, voice, language, text, espeak speed)."""
    rng = np.random.RandomState(1 if name == "train" else 2)
    items = []
    if name == "train":
        for text in EN_TRAIN:
            for v in ("slt", "kal", "ked"):
                items.append(("festival", v, "en", text, 0))
        espeak = [("en+m1", "en", EN_TRAIN), ("en+f2", "en", EN_TRAIN[::2]), ("en-us+m3", "en", EN_TRAIN[1::2]),
                  ("de+m1", "de", DE_TRAIN), ("de+f2", "de", DE_TRAIN), ("fr+m2", "fr", FR_TRAIN),
                  ("fr+f3", "fr", FR_TRAIN), ("es+m4", "es", ES_TRAIN)]
    else:
        for i, text in enumerate(EN_HELDOUT):
            items.append(("festival", ("slt", "kal", "ked")[i % 3], "en", text, 0))
        espeak = [("en+f4", "en", EN_HELDOUT), ("en-us+m7", "en", EN_HELDOUT[::2]), ("de+m4", "de", DE_HELDOUT),
                  ("fr+f5", "fr", FR_HELDOUT)]
    for voice, lang, texts in espeak:
        for text in texts:
            items.append(("espeak", voice, lang, text, int(rng.randint(135, 176))))
    order = rng.permutation(len(items))
    return [items[i] for i in order]


def key(name):
    recipe = json.dumps([VERSION, name, RATES, plan(name)], ensure_ascii=False)
    return hashlib.sha256(recipe.encode("utf-8")).hexdigest()[:12]


def espeak_agreed(options, text, wav, tries=6):
    """Runs espeak-ng until two of its waveforms agree, and leaves that one in wav.

    espeak-ng now and then makes a slightly different waveform of the same text (one utterance of
    some 300 on a fresh machine, not reproducible alone); the trained tables, and so the check of
    the committed ones, must see the same corpus on every run."""
    seen = {}
    for i in range(tries):
        out = "%s.%d" % (wav, i)
        subprocess.run(["espeak-ng"] + options + ["-w", out, text], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if digest in seen:
            os.replace(out, wav)
            for other in seen.values():
                os.remove(other)
            return
        seen[digest] = out
    raise RuntimeError("espeak-ng gave %d different waveforms of: %s" % (tries, text))


def speak(item, wav):
    engine, voice, lang, text, speed = item
    if engine == "festival":
        subprocess.run(["text2wave", "-eval", FESTIVAL[voice], "-o", wav], input=text.encode("utf-8"),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        espeak_agreed(["-v", voice, "-s", str(speed)], text, wav)
    out = {}
    for rate in RATES:
        raw = f"{wav}.{rate}.raw"
        subprocess.run(["sox", "-D", "-R", wav, "-r", str(rate), "-c", "1", "-b", "16", "-e", "signed-integer",
                        "-L", "-t", "raw", raw], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out[rate] = np.fromfile(raw, dtype="<i2").astype(np.float64)
    return out


def shaped_noise(rng, n, rate, rms):
    """Gaussian noise through a one-pole low-pass (a gentle downward tilt), at the given RMS."""
    a = np.exp(-2 * np.pi * 2000.0 / rate)
    y = sig.lfilter([1 - a], [1, -a], rng.standard_normal(n))
    return y * (rms / np.sqrt(np.mean(y * y)))


def make(cache, name):
    folder = os.path.join(cache, f"{name}-{key(name)}")
    if os.path.exists(os.path.join(folder, "done")):
        return folder
    os.makedirs(cache, exist_ok=True)
    items = plan(name)
    work = tempfile.mkdtemp(prefix=f".{name}-", dir=cache)
    try:
        with ThreadPoolExecutor(max_workers=4) as pool:
            spoken = list(pool.map(lambda ik: speak(ik[1], os.path.join(work, f"u{ik[0]}.wav")),
                                   enumerate(items)))
        rng = np.random.RandomState(11 if name == "train" else 12)
        streams = {rate: [] for rate in RATES}
        manifest = []
        t_ms = 500
        for rate in RATES:
            streams[rate].append(np.zeros(500 * rate // 1000))
        for item, audio in zip(items, spoken):
            ref = audio[16000]
            level_db = -26.0 + rng.uniform(-5.0, 5.0)
            gain = 32768.0 * 10 ** (level_db / 20) / max(np.sqrt(np.mean(ref * ref)), 1.0)
            ms = (len(audio[8000]) // 8 + 19) // 20 * 20
            for rate in RATES:
                n = ms * rate // 1000
                x = np.zeros(n)
                m = min(n, len(audio[rate]))
                x[:m] = audio[rate][:m] * gain
                streams[rate].append(x)
            manifest.append(f"{t_ms} {ms} {item[1]} {item[2]}")
            gap = int(rng.randint(13, 46)) * 20
            for rate in RATES:
                streams[rate].append(np.zeros(gap * rate // 1000))
            t_ms += ms + gap
        for i, rate in enumerate(RATES):
            x = np.concatenate(streams[rate])
            noise_rng = np.random.RandomState(100 + 10 * i + (0 if name == "train" else 1))
            x = x + shaped_noise(noise_rng, len(x), rate, 32768.0 * 10 ** (-60.0 / 20))
            np.clip(np.round(x), -32768, 32767).astype("<i2").tofile(os.path.join(work, f"{rate}.raw"))
        with open(os.path.join(work, "manifest.txt"), "w") as f:
            f.write("\n".join(manifest) + "\n")
        for entry in os.listdir(work):
            if entry.startswith("u"):
                os.remove(os.path.join(work, entry))
        with open(os.path.join(work, "done"), "w") as f:
            f.write(f"{t_ms} ms\n")
        try:
            os.rename(work, folder)
        except OSError:  # made meanwhile by another run: same content
            shutil.rmtree(work, ignore_errors=True)
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    return folder


def load(folder, rate):
    return np.fromfile(os.path.join(folder, f"{rate}.raw"), dtype="<i2")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cache", required=True)
    ap.add_argument("--set", default="heldout", choices=("train", "heldout"))
    a = ap.parse_args()
    print(make(os.path.abspath(a.cache), a.set))
    return 0


if __name__ == "__main__":
    sys.exit(main())
