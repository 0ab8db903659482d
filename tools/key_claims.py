#!/usr/bin/env python3
"""Measures every figure that the user guides (README.md, packaging/valdrin.1,
packaging/README, packaging/LEIA-ME.txt) give about keys, and fails when one
no longer holds.

The cipher is modelled here on its own, written out literally from the key
rules and the keystream (nothing of the program's code is used), and with
--program the model is first held to the built program: its output.txt and
each of its warnings (white space, the byte 26 alone, a weak key, a key with
accents, a key that counts in part) for a handful of keys on each text must
be the model's.

Three kinds of figures:
- exact, by enumeration: the number of different results of a text for
  each family of keys that the guides name (the results of the example
  text hashed, key by key); how many keys of a family give a result that
  draws a warning; the characters that the recommended keys never
  turn into white space or the byte 26 (every Unicode character, encoded in
  UTF-8, against every key byte those keys use);
- exact over the recommended keys: how often a wrong key among them warns
  (every right key and every wrong one);
- sampled, with the sample's size and seed printed: how often a wrong key
  warns over the five-digit keys and over all keys. The protocol: a right
  key drawn from the family among those whose result of the text draws no
  warning (a user would encipher again with another key), the text
  enciphered with it, then deciphered with a wrong key drawn from the same
  family, with a result different from the right key's; the program warns
  after that run when a transformed character is white space or the byte
  26, and apart from that when the wrong key hides little (half or more of
  the key bytes of its keystream over one full cycle below 64).

Each figure is checked against the figure the guides state (CLAIMS below),
exactly or within the stated tolerance, and each claim's phrase must stand
in the guide that makes it (lines joined, runs of blanks made one).

Usage: tools/key_claims.py [--quick] [--program PATH] [--samples N] [--seed S]
--quick enumerates a small family and samples 1000 pairs, as CI does (a few
seconds); without it, every family and 20000 pairs (about 20 seconds).
"""

import argparse
import hashlib
import math
import os
import random
import re
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WHITE = b"\t\n\v\f\r "
# White space, and the byte that ends a text file read on Windows.
SPOILERS = set(WHITE) | {26}

# ---- the model, literally


def parse_decimal(text):
    """The signed number at the start of `text`, wrapped to 32 bits."""
    i = 0
    while i < len(text) and text[i] in WHITE:
        i += 1
    negative = False
    if i < len(text) and text[i] in b"+-":
        negative = text[i] == ord("-")
        i += 1
    value = 0
    while i < len(text) and 48 <= text[i] <= 57:
        value = (value * 10 + text[i] - 48) % 2**32
        i += 1
    if negative:
        value = (-value) % 2**32
    return value - 2**32 if value >= 2**31 else value


def fold(value, span):
    step = 7 * (span if span != 0 else 7)
    value -= step
    while value >= 256:
        value -= step
    return value


def cipher_key(key):
    """(span, key byte) of the key text `key` (bytes, one character or more)."""
    span = key[0] - 48 if 48 <= key[0] <= 57 else 0
    number = parse_decimal(key[1:])
    if number >= 256:
        number = fold(number, span)
    return span, number % 256


def key_bytes(span, key_byte, count):
    """The key bytes that the first `count` characters of a run meet."""
    offset, descending, found = span - 1, True, []
    for _ in range(count):
        found.append(key_byte)
        key_byte = (key_byte - offset) % 256
        offset += -1 if descending else 1
        if offset >= span or offset < 0:
            descending = not descending
    return found


def cycle_length(span):
    period = 2 * (span + 1)
    drift = (span * span - 1) % 256 if span else 253  # span 0 rises by 3
    return period if drift == 0 else period * 256 // math.gcd(256, drift)


def hides_little(key):
    length = cycle_length(key[0])
    low = sum(1 for b in key_bytes(key[0], key[1], length) if b < 64)
    return 2 * low >= length


def transform(text, key):
    """The words of `text`, each transformed under `key`."""
    words = [w for w in re.split(rb"[\t\n\v\f\r ]+", text) if w]
    stream = iter(key_bytes(key[0], key[1], sum(len(w) for w in words)))
    return [bytes(c ^ next(stream) for c in w) for w in words]


def run(text, key):
    """What the program writes for `text` under `key`: (output, first warning)."""
    transformed = transform(text, key)
    return b"".join(w + b" " for w in transformed), any(c in SPOILERS for w in transformed
                                                       for c in w)


# ---- the texts

EXAMPLE = open(os.path.join(TOP, "example", "input.txt"), "rb").read()
LETTER = """Querida Conceição,

Já chegámos a Évora. A viagem correu bem, mas o comboio atrasou-se uma
hora em Pinhal Novo, e só jantámos às dez. Amanhã vamos ver a Sé, a
Capela dos Ossos e o templo romano; à tarde, se não chover, damos uma
volta pelas muralhas. A avó está ótima e manda-te um beijo. Não te
esqueças de regar as plantas da varanda e de dar de comer ao gato, que
é muito guloso: põe-lhe só meia lata! Voltamos na próxima sexta-feira,
por volta das três horas. Trazemos queijadas e pão alentejano.

Um abraço do teu irmão,
João
""".encode("utf-8")
EMOJI = "Olá 😊 Beijão".encode("utf-8")
# A Latin-1 letter that the key 12345 turns into the byte 26 alone.
BYTE_26 = "é ææ".encode("latin-1")
TEXTS = {"the example": EXAMPLE, "a Portuguese letter in UTF-8": LETTER}

# ---- the families of keys


def keys(numbers, first="1", width=4):
    return [(first + str(n).zfill(width)).encode() for n in numbers]


FIVE_DIGITS = [str(n).encode() for n in range(10000, 100000)]
FIVE_DIGITS_FOLDED = [k for k in FIVE_DIGITS if int(k[1:]) >= 256]
RECOMMENDED = keys(range(249, 255))  # 10249 to 10254
ALL_KEYS = [(s, b) for s in range(10) for b in range(256)]


def results(family, text=EXAMPLE):
    """The number of different results of `text` over the keys of `family`."""
    seen, by_key = set(), {}
    for key in family:
        ck = cipher_key(key)
        if ck not in by_key:
            by_key[ck] = hashlib.sha256(run(text, ck)[0]).digest()
        seen.add(by_key[ck])
    return len(seen)


def safe_characters(key_bytes_used):
    """The ranges of characters none of whose UTF-8 bytes any of these key
    bytes turns into white space or the byte 26."""
    bad = {b ^ s for b in key_bytes_used for s in SPOILERS}
    ranges, start = [], None
    for point in range(0x110000):
        if 0xD800 <= point <= 0xDFFF:
            ok = start is not None  # not characters: they do not break a range
        else:
            ok = not any(b in bad for b in chr(point).encode("utf-8"))
        if ok and start is None:
            start = point
        elif not ok and start is not None:
            ranges.append((start, point - 1))
            start = None
    if start is not None:
        ranges.append((start, 0x10FFFF))
    return ranges


def wrong_key_rates(text, pick_right, pick_wrong, pairs, rng):
    """Over `pairs` pairs (or every pair, when the pickers are lists):
    (pairs, share that warn of white space or the byte 26, share that warn
    of a weak key, share with no warning)."""
    cipher_cache, spoil, weak, silent, counted = {}, 0, 0, 0, 0
    if isinstance(pick_right, list):
        chosen = [(r, w) for r in pick_right for w in pick_wrong if r != w]
    else:
        chosen = []
        while len(chosen) < pairs:
            right = pick_right(rng)
            if right not in cipher_cache:
                cipher_cache[right] = run(text, right)
            if cipher_cache[right][1]:
                continue
            wrong = pick_wrong(rng)
            if wrong != right:
                chosen.append((right, wrong))
    for right, wrong in chosen:
        enciphered, warned = cipher_cache.get(right) or run(text, right)
        if warned:
            continue
        cipher_cache[right] = (enciphered, warned)
        counted += 1
        spoiled = run(enciphered, wrong)[1]
        little = hides_little(wrong)
        spoil += spoiled
        weak += little
        silent += not (spoiled or little)
    return counted, spoil / counted, weak / counted, silent / counted


# ---- the model against the program


def key_warnings(key):
    """The warnings that the key text `key` (one word, piped) brings: whether a
    character beyond ASCII decides it, and whether some of it counts for
    nothing (past the first character, the sign and the digits)."""
    rest, i = key[1:], 0
    if rest[:1] in (b"+", b"-"):
        i = 1
    while i < len(rest) and 48 <= rest[i] <= 57:
        i += 1
    return key[0] >= 128, i < len(rest)


def check_model(program):
    keys_tried = [b"12345", b"10249", b"10254", b"10262", b"10000", b"24680", b"7", b"x9",
                  b"1252abc", "ç12345".encode("utf-8")]
    texts = list(TEXTS.items()) + [("the emoji text", EMOJI), ("a Latin-1 text", BYTE_26)]
    for name, text in texts:
        for key in keys_tried:
            with tempfile.TemporaryDirectory(prefix="valdrin-claims-") as folder:
                with open(os.path.join(folder, "input.txt"), "wb") as f:
                    f.write(text)
                done = subprocess.run([program], cwd=folder, input=key + b"\n\n",
                                      capture_output=True, timeout=60)
                got = open(os.path.join(folder, "output.txt"), "rb").read()
            expected, spoiled = run(text, cipher_key(key))
            said = done.stderr.decode("ascii", "replace")
            # White space in the result has its warning; the byte 26 alone,
            # another.
            white = any(c in WHITE for w in transform(text, cipher_key(key)) for c in w)
            beyond_ascii, part_ignored = key_warnings(key)
            warnings = {
                "desencriptado por inteiro": white,
                "contem o byte 26": spoiled and not white,
                "quase nao esconde": hides_little(cipher_key(key)),
                "chave com acentos": beyond_ascii,
                "Da chave so contam": part_ignored,
            }
            if done.returncode != 0 or got != expected:
                sys.exit(f"the model and {program} differ on {name} with the key {key!r}")
            if (any((phrase in said) != due for phrase, due in warnings.items()) or
                    said.count("Aviso - ") != sum(warnings.values())):
                sys.exit(f"the model and {program} warn differently on {name} "
                         f"with the key {key!r}: {said!r}")
    print(f"the model gives the bytes and the warnings of {program} "
          f"({len(keys_tried)} keys on each of {len(texts)} texts)")


# ---- the claims


def guide_text(path):
    text = open(os.path.join(TOP, path), encoding="utf-8-sig").read()
    if path.endswith(".1"):
        text = re.sub(r"^\.[A-Za-z]+ ?", "", text, flags=re.M)  # roff requests
        text = text.replace("\\-", "-").replace("\\(aq", "'").replace("\\&", "")
    return " ".join(text.split())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--samples", type=int)
    parser.add_argument("--seed", type=int, default=2027)
    options = parser.parse_args()
    samples = options.samples or (1000 if options.quick else 20000)
    rng = random.Random(options.seed)
    if options.program:
        check_model(os.path.abspath(options.program))

    failures = []

    def claim(what, measured, stated, tolerance, phrases):
        held = abs(measured - stated) <= tolerance
        shown = f"{measured:.3f}" if isinstance(measured, float) else str(measured)
        print(f"{'ok  ' if held else 'FAIL'} {what}: {shown} (stated {stated}"
              f"{f' +- {tolerance}' if tolerance else ''})")
        if not held:
            failures.append(what)
        for guide, phrase in phrases:
            if " ".join(phrase.split()) not in guide_text(guide):
                print(f"FAIL {guide} no longer says: {phrase}")
                failures.append(f"{guide}: {phrase}")

    stated_warning_share = {
        ("the example", "keys 10000 to 99999"): 79,
        ("the example", "all 2560 keys"): 88,
        ("a Portuguese letter in UTF-8", "keys 10000 to 99999"): 91,
        ("a Portuguese letter in UTF-8", "all 2560 keys"): 97,
    }
    readme, man, deb, leia, windows = ("README.md", "packaging/valdrin.1", "packaging/README",
                                       "packaging/LEIA-ME.txt", "packaging/README-windows.txt")

    print("-- different results of the example text, by enumeration")
    if options.quick:
        claim("keys 10256 to 19999", results(keys(range(256, 10000))), 7, 0,
              [(readme, "10256 to 19999 only 7")])
        claim("keys 10000 to 19999", results(keys(range(10000))), 256, 0, [])
    else:
        claim("every key", results(f"{s}{b}".encode() for s, b in ALL_KEYS), 2560, 0,
              [(readme, "at most 2560 different results"), (man, "at most 2560 different results"),
               (leia, "no máximo 2560 resultados diferentes")])
        claim("keys 10000 to 99999", results(FIVE_DIGITS), 2304, 0,
              [(readme, "from 10000 to 99999 give 2304"), (man, "10000 to 99999 give 2304")])
        claim("keys 10000 to 99999 whose last four digits make 256 or more",
              results(FIVE_DIGITS_FOLDED), 315, 0,
              [(readme, "make 256 or more 315"), (man, "make 256 or more give 315")])
        claim("keys 10256 to 19999", results(keys(range(256, 10000))), 7, 0,
              [(readme, "10256 to 19999 only 7"), (man, "10256 to 19999 only 7"),
               (leia, "de \"10256\" a \"19999\", por exemplo, saem só 7")])
    claim("keys 10249 to 10254", results(RECOMMENDED), 6, 0, [])
    claim("every key of two letters gives the result of the key 0 (Windows guide)",
          len({cipher_key(k) for k in (b"secret", b"password", b"0")}), 1, 0,
          [(windows, "at most 2560 different results")])
    shown = run(EXAMPLE, cipher_key(b"10000"))[0][:22]
    claim("10000 on the example gives O V`mdrho le `r pam`vr`r",
          int(shown == b"O V`mdrho le `r pam`vr"), 1, 0, [(readme, "O V`mdrho le `r pam`vr`r")])
    same = {cipher_key(k) for k in (b"segredo", b"senha", b"password", b"MinhaSenhaMuitoLonga2024",
                                   b"a", b"00", b"-x", b"0")}
    claim("keys of two letters, a, 00 and -x: the key 0's one result", len(same), 1, 0,
          [(readme, "gives exactly the result of the key `0`")])
    claim("12345, 12345abc and 1252: one result",
          len({cipher_key(k) for k in (b"12345", b"12345abc", b"1252")}), 1, 0,
          [(readme, "`12345`, `12345abc` and `1252` give the same result")])

    print("-- keys whose result draws a warning, by enumeration")
    for name, text in TEXTS.items():
        warns = {}
        for family, members in (("keys 10000 to 99999", FIVE_DIGITS),
                                ("all 2560 keys", ALL_KEYS)):
            count = 0
            for key in members:
                ck = cipher_key(key) if isinstance(key, bytes) else key
                if ck not in warns:
                    warns[ck] = run(text, ck)[1] or hides_little(ck)
                count += warns[ck]
            claim(f"{name}, {family}: per cent whose result draws a warning",
                  round(100 * count / len(members)), stated_warning_share[(name, family)], 0,
                  [(readme, f"{stated_warning_share[(name, family)]} %")])

    print("-- what the recommended keys (10249 to 10254) give back, by enumeration")
    used = {b for k in RECOMMENDED for b in key_bytes(*cipher_key(k), 4)}
    claim("their key bytes are 249 to 255", int(used == set(range(249, 256))), 1, 0, [])
    claim("none of them warns that it hides little",
          sum(hides_little(cipher_key(k)) for k in RECOMMENDED), 0, 0, [])
    seven_bit = all(c ^ b not in SPOILERS for c in range(128) for b in range(128, 256))
    claim("a key byte of 128 or more turns no 7-bit character into white space or 26",
          int(seven_bit), 1, 0, [(readme, "key byte of 128 or more never turns a 7-bit character")])
    safe = safe_characters(used)
    shown = ", ".join(f"U+{a:04X}-U+{b:04X}" for a, b in safe)
    print(f"     the characters that always come back under them: {shown}")
    claim("Latin, Greek, Cyrillic, Hebrew (to U+063F) and the punctuation of U+2000-U+206F, "
          "the euro sign among it, always come back",
          int(safe[0][0] == 0 and safe[0][1] >= 0x63F and
              any(a <= 0x2000 and b >= 0x20AC for a, b in safe)), 1, 0,
          [(readme, "Greek, Cyrillic and Hebrew")])
    claim("a character beyond U+FFFF (an emoji) may not come back",
          int(all(b < 0x10000 for _, b in safe[:-1]) and safe[-1][1] < 0x10000), 1, 0, [])
    latin1 = "áãçõ".encode("latin-1")
    claim("under those key bytes, some accented letters in Latin-1 meet white space or 26",
          int(any(c ^ b in SPOILERS for c in latin1 for b in used)), 1, 0,
          [(readme, "which these key bytes may turn into white space or the byte 26")])
    emoji_warns = sorted(int(k) for k in RECOMMENDED if run(EMOJI, cipher_key(k))[1])
    claim("keys of 10249 to 10254 that warn on \"Olá 😊 Beijão\"", len(emoji_warns), 5, 0,
          [(readme, "five of the six")])

    print("-- how often a wrong key warns")
    recommended_warned = {"the example": 6, "a Portuguese letter in UTF-8": 4}
    stated_warned = {
        ("the example", "five"): 0.94,
        ("the example", "all"): 0.91,
        ("a Portuguese letter in UTF-8", "five"): 0.93,
        ("a Portuguese letter in UTF-8", "all"): 0.97,
    }
    for name, text in TEXTS.items():
        counted, spoil, weak, silent = wrong_key_rates(
            text, [cipher_key(k) for k in RECOMMENDED], [cipher_key(k) for k in RECOMMENDED],
            0, rng)
        print(f"     {name}, right and wrong keys among 10249 to 10254, every pair ({counted}):"
              f" {spoil:.0%} warn of white space or the byte 26, {weak:.0%} of a weak key,"
              f" {silent:.0%} not at all")
        claim(f"{name}: wrong keys among 10249 to 10254 that warn", round((1 - silent) * counted),
              recommended_warned[name], 0,
              [(readme, f"{recommended_warned[name]} of the 30")] +
              ([(man, "6 of the 30 pairs")] if name == "the example" else []))

    for name, text in TEXTS.items():
        for family, pick in (("five", lambda r: cipher_key(r.choice(FIVE_DIGITS))),
                             ("all", lambda r: r.choice(ALL_KEYS))):
            counted, spoil, weak, silent = wrong_key_rates(text, pick, pick, samples, rng)
            what = "keys 10000 to 99999" if family == "five" else "all 2560 keys"
            print(f"     {name}, right and wrong keys among {what}, {counted} pairs (seed"
                  f" {options.seed}): {spoil:.1%} warn of white space or the byte 26,"
                  f" {weak:.1%} of a weak key, {silent:.1%} not at all")
            share = stated_warned[(name, family)]
            # Four standard errors of the sample's share at the stated share.
            tolerance = round(4 * math.sqrt(share * (1 - share) / counted), 3)
            claim(f"{name}, {what}: share of wrong keys that warn", 1 - silent, share, tolerance,
                  [(readme, f"{round(share * 100)} %")] +
                  ([(man, "about 94 in 100")] if share == 0.94 else []))

    if failures:
        print(f"{len(failures)} claims do not hold", file=sys.stderr)
        sys.exit(1)
    print("every claim holds")


if __name__ == "__main__":
    main()
