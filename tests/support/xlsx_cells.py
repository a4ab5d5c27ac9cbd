#!/usr/bin/env python3
"""Reads an .xlsx file with Python's zipfile and xml.etree, for tests that
check our workbooks with a reader that is not ours.

usage: xlsx_cells.py FILE

For each worksheet in the workbook's order, a record "sheet", its name and
the rows frozen at its top (0 without a frozen pane); then a record per
cell: "cell", its reference (A1), its kind ("string" for a shared or inline
string, "number", or the cell's t attribute), its value (a string's text
as a spreadsheet shows it, a number's literal) and the format code of its number format ("" for General).
Fields are separated by U+001F, records ended by U+001E.
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PACKAGE_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"

# The built-in number formats a cell may name by id alone.
BUILT_IN = {0: "", 1: "0", 2: "0.00", 9: "0%", 10: "0.00%", 49: "@"}


def text_of(element):
    """The text of an <si> or <is> as a spreadsheet shows it: its <t>, or the
    <t> of each run, with each "_xHHHH_" read as the character it stands for."""
    text = "".join(t.text or "" for t in element.iter(MAIN + "t"))
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def main():
    book = zipfile.ZipFile(sys.argv[1])
    if book.testzip() is not None:
        sys.exit("damaged member in the zip file")
    shared = []
    if "xl/sharedStrings.xml" in book.namelist():
        root = ET.fromstring(book.read("xl/sharedStrings.xml"))
        shared = [text_of(si) for si in root.findall(MAIN + "si")]

    styles = ET.fromstring(book.read("xl/styles.xml"))
    codes = dict(BUILT_IN)
    for fmt in styles.iter(MAIN + "numFmt"):
        codes[int(fmt.get("numFmtId"))] = fmt.get("formatCode")
    cell_formats = [int(xf.get("numFmtId", "0")) for xf in styles.find(MAIN + "cellXfs")]

    targets = {}
    rels = ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
    for rel in rels.iter(PACKAGE_REL + "Relationship"):
        targets[rel.get("Id")] = rel.get("Target")

    out = []
    workbook = ET.fromstring(book.read("xl/workbook.xml"))
    for sheet in workbook.iter(MAIN + "sheet"):
        root = ET.fromstring(book.read("xl/" + targets[sheet.get(REL + "id")]))
        frozen = 0
        for pane in root.iter(MAIN + "pane"):
            if pane.get("state") == "frozen":
                frozen = int(float(pane.get("ySplit", "0")))
        out.append(["sheet", sheet.get("name"), str(frozen)])
        for cell in root.iter(MAIN + "c"):
            kind = cell.get("t", "n")
            value = cell.find(MAIN + "v")
            if kind == "s":
                kind, text = "string", shared[int(value.text)]
            elif kind == "inlineStr":
                kind, text = "string", text_of(cell.find(MAIN + "is"))
            elif kind == "n":
                kind, text = "number", value.text if value is not None else ""
                if value is None:
                    kind = "blank"
            else:
                text = value.text if value is not None else ""
            code = codes.get(cell_formats[int(cell.get("s", "0"))], "?")
            out.append(["cell", cell.get("r"), kind, text, code])
    sys.stdout.write("".join("\x1f".join(record) + "\x1e" for record in out))


main()
