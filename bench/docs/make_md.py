#!/usr/bin/env python3
"""Writes a long seeded Markdown document: chapters, sections, paragraphs with bold,
italic and code runs and links, bulleted and numbered lists two levels deep, and a
table every few sections. The same bytes every time for the same arguments.

Usage: make_md.py CHAPTERS OUT.md   (20 chapters come to about 200 pages)
"""
import random
import sys

WORDS = ("market growth revenue quarter customer product service region north south "
         "forecast budget cost margin team plan report result target supply demand price "
         "volume share risk review project delivery contract partner network channel retail "
         "online support quality process system data analysis trend increase decline stable "
         "strong weak annual monthly total average the of and in for with across during over "
         "while our each new main first second higher lower steady clear").split()


def words(rng, n):
    return [rng.choice(WORDS) for _ in range(n)]


def sentence(rng):
    ws = words(rng, rng.randint(8, 18))
    style = rng.random()
    i = rng.randrange(len(ws))
    if style < 0.15:
        ws[i] = f"**{ws[i]}**"
    elif style < 0.25:
        ws[i] = f"*{ws[i]}*"
    elif style < 0.30:
        ws[i] = f"`{ws[i]}`"
    elif style < 0.33:
        ws[i] = f"[{ws[i]}](https://example.com/{ws[i]})"
    text = " ".join(ws)
    return text[0].upper() + text[1:] + "."


def paragraph(rng):
    return " ".join(sentence(rng) for _ in range(rng.randint(4, 8)))


def bullet_list(rng, out, numbered):
    for i in range(rng.randint(3, 6)):
        mark = f"{i + 1}." if numbered else "-"
        out.append(f"{mark} {' '.join(words(rng, rng.randint(4, 10)))}")
        if rng.random() < 0.4:
            for _ in range(rng.randint(1, 3)):
                out.append(f"    - {' '.join(words(rng, rng.randint(3, 8)))}")
    out.append("")


def table(rng, out):
    cols = rng.randint(3, 5)
    out.append("| " + " | ".join(w.capitalize() for w in words(rng, cols)) + " |")
    out.append("|" + "---|" * cols)
    for _ in range(rng.randint(4, 10)):
        cells = [rng.choice(WORDS)] + [str(rng.randint(100, 99999)) for _ in range(cols - 1)]
        out.append("| " + " | ".join(cells) + " |")
    out.append("")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    chapters = int(sys.argv[1])
    rng = random.Random(12)
    out = ["# Operations Handbook", "", paragraph(rng), ""]
    for c in range(1, chapters + 1):
        out += [f"# Chapter {c}: {' '.join(words(rng, 3))}", "", paragraph(rng), ""]
        for s in range(1, 7):
            out += [f"## {c}.{s} {' '.join(words(rng, 4))}", ""]
            for _ in range(rng.randint(3, 5)):
                out += [paragraph(rng), ""]
            if rng.random() < 0.5:
                out += [f"### {' '.join(words(rng, 3)).capitalize()}", "", paragraph(rng), ""]
            bullet_list(rng, out, numbered=rng.random() < 0.4)
            if s % 2 == 0:
                table(rng, out)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
