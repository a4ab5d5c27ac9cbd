#!/usr/bin/env python3
"""Reads a CSV or tab-separated file with Python's csv module, for tests that
check our output with a parser that is not ours.

usage: csv_rows.py FILE DELIMITER

Prints "bom" or "no-bom", then each record's fields separated by U+001F, each
record ended by U+001E.
"""
import csv
import io
import sys

path, delimiter = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8", newline="") as f:
    data = f.read()
bom = data.startswith("\ufeff")
if bom:
    data = data[1:]
records = list(csv.reader(io.StringIO(data, newline=""), delimiter=delimiter, strict=True))
sys.stdout.write(("bom" if bom else "no-bom") + "\n")
for record in records:
    sys.stdout.write("\x1f".join(record) + "\x1e")
