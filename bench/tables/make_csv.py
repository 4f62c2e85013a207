#!/usr/bin/env python3
"""A CSV for run.sh: a header and ROWS - 1 records of 10 columns, the mix of a sales
export (whole numbers, decimals, words, dates, codes, flags, quoted text with commas).
A seeded LCG is the only randomness, so the same arguments always give the same bytes.

  make_csv.py ROWS OUT.csv
"""
import sys

WORDS = ["north", "south", "east", "west", "order", "return", "priority", "standard", "bulk", "retail",
         "online", "store", "partner", "direct", "express", "late", "early", "gift", "sample", "repeat"]
CITIES = ["Lisbon", "Oslo", "Turin", "Lyon", "Gdansk", "Porto", "Leeds", "Graz", "Bilbao", "Ghent"]
HEADER = ["id", "customer", "city", "date", "amount", "quantity", "discount", "sku", "paid", "note"]


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33

    def below(self, n):
        return self.next() % n


def record(i, rng):
    words = " ".join(WORDS[rng.below(len(WORDS))] for _ in range(1 + rng.below(5)))
    note = f'"{words}, {WORDS[rng.below(len(WORDS))]}"' if rng.below(4) == 0 else words
    return [str(i),
            f"Customer {rng.below(50000):05d}",
            CITIES[rng.below(len(CITIES))],
            f"2024-{1 + rng.below(12):02d}-{1 + rng.below(28):02d}",
            f"{rng.below(10000000) / 100:.2f}",
            str(1 + rng.below(500)),
            f"0.{rng.below(100):02d}",
            f"SKU-{rng.below(100000):06d}",
            "true" if rng.below(2) else "false",
            note]


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_csv.py ROWS OUT.csv")
    rows = int(argv[1])
    rng = Lcg(2024)
    with open(argv[2], "w", encoding="utf-8", newline="") as f:
        f.write(",".join(HEADER) + "\r\n")
        for i in range(1, rows):
            f.write(",".join(record(i, rng)) + "\r\n")


if __name__ == "__main__":
    main(sys.argv)
