#!/usr/bin/env python3
"""Writes the three benchmark inputs of MEBIBYTES each into FOLDER: text.txt,
ordinary text with LF line ends, short lines (6 to 14 short words) and
lines of 60 to 90 bytes in turn; crlf.txt, the same text with CR LF line
ends; nospace.txt, bytes with no white space at all, as one long word.
Usage: make_inputs.py FOLDER MEBIBYTES"""
import os
import random
import sys

folder, mebibytes = sys.argv[1], int(sys.argv[2])
size = mebibytes * 1024 * 1024
rng = random.Random(1)

words = ("o a de que e do da em um para com nao uma os no se na por mais as "
         "dos como mas foi ao ele das tem seu sua ou ser quando muito ha nos "
         "ja esta eu tambem so pelo pela ate isso ela entre era depois sem "
         "mesmo aos ter seus quem nas me esse eles estao voce tinha foram "
         "essa num nem suas meu minha texto ficheiro chave palavra programa "
         "encriptar desencriptar codigo processo numero algarismos certa").split()
lines = []
for index in range(20000):
    if index % 2 == 0:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(6, 14)))
        lines.append(line.capitalize() + rng.choice([".", ",", "", ";"]))
    else:
        # A line of prose as an editor wraps it, cut at its length.
        length = rng.randint(60, 90)
        line = rng.choice(words).capitalize()
        while len(line) < length:
            line += " " + rng.choice(words)
        lines.append(line[:length - 1].rstrip() + ".")
chunk = ("\n".join(lines) + "\n\n").encode("ascii")
crlf_chunk = chunk.replace(b"\n", b"\r\n")


def write_repeated(name, piece):
    """Writes `piece` again and again into the file `name` up to `size`."""
    with open(os.path.join(folder, name), "wb") as out:
        written = 0
        while written < size:
            part = piece[: size - written]
            out.write(part)
            written += len(part)


write_repeated("text.txt", chunk)
write_repeated("crlf.txt", crlf_chunk)
white = set(b" \t\n\v\f\r")
write_repeated("nospace.txt", bytes(b for b in rng.randbytes(1 << 21) if b not in white))
