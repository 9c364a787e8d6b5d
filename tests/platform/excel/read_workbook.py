"""Prints a workbook as the tests compare it, read back with openpyxl.

One line "SHEET<TAB>name" per sheet, then one line per row: its cells joined by TABs, each cell its type
letter (s text, n number, b boolean, d date) and its value, an empty cell empty; empty cells at a row's end
left off. Backslash, TAB and LF inside a value are written \\, \t and \n.
"""
import sys

import openpyxl


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    book = openpyxl.load_workbook(path, read_only=True)
    out = []
    for sheet in book.worksheets:
        out.append("SHEET\t" + escape(sheet.title))
        for row in sheet.iter_rows():
            cells = ["" if c.value is None else c.data_type + escape(str(c.value)) for c in row]
            while cells and cells[-1] == "":
                cells.pop()
            out.append("\t".join(cells))
    book.close()
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
