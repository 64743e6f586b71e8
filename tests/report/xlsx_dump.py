#!/usr/bin/env python3
"""Reads a spreadsheet with a second reader (openpyxl) and prints what the tests check, as JSON:
each sheet's name, frozen cell, filter range, column widths, page setup (orientation, fit to pages,
repeated rows, header and footer) and every cell's value, type, number format, fill colour, font
colour and boldness."""
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.type != "rgb" or not isinstance(c.rgb, str):
        return ""
    return c.rgb[-6:].upper()


def cell(c):
    fill = colour(c.fill.fgColor) if c.fill is not None and c.fill.fill_type == "solid" else ""
    value = c.value
    kind = type(value).__name__
    if hasattr(value, "isoformat"):
        value = value.isoformat()
    return {"v": value, "t": kind, "f": c.number_format, "fill": fill,
            "font": colour(c.font.color) if c.font is not None else "", "bold": bool(c.font and c.font.b)}


def main(path):
    book = openpyxl.load_workbook(path)  # formulas as written
    values = openpyxl.load_workbook(path, data_only=True)  # the results stored with them
    out = {"sheets": []}
    for ws in book.worksheets:
        cached = values[ws.title]
        rows = []
        for row in ws.iter_rows():
            cells = []
            for c in row:
                d = cell(c)
                if isinstance(c.value, str) and c.value.startswith("="):
                    d["formula"] = c.value
                    d["v"] = cached[c.coordinate].value
                    d["t"] = type(d["v"]).__name__
                cells.append(d)
            rows.append(cells)
        widths = {k: v.width for k, v in ws.column_dimensions.items()}
        setup = ws.page_setup
        fit = ws.sheet_properties.pageSetUpPr
        page = {"orientation": setup.orientation or "", "paper": str(setup.paperSize or ""),
                "fitToPage": bool(fit is not None and fit.fitToPage),
                "fitToWidth": setup.fitToWidth if setup.fitToWidth is not None else 1,
                "fitToHeight": setup.fitToHeight if setup.fitToHeight is not None else 1,
                "titleRows": ws.print_title_rows or "",
                "header": [ws.oddHeader.left.text or "", ws.oddHeader.center.text or "",
                           ws.oddHeader.right.text or ""],
                "footer": [ws.oddFooter.left.text or "", ws.oddFooter.center.text or "",
                           ws.oddFooter.right.text or ""]}
        out["sheets"].append({"name": ws.title, "freeze": ws.freeze_panes or "",
                              "filter": ws.auto_filter.ref or "", "widths": widths, "page": page,
                              "rows": rows})
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
