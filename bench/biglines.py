#!/usr/bin/env python3
"""Makes the first area of a lab catalogue N lines long: the lab's own lines,
then more lines there, each pointing at one of the lab's line addresses in turn
(so a few addresses carry them all, as real catalogues' mirrors do).

  biglines.py LINES_JSON N     rewrites LINES_JSON in place (the reference
                               server re-reads it when it changes)
"""
import json
import os
import sys


def main(path, total):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    areas = doc["areas"]
    own = [line for area in areas for line in area["lines"]]
    first = areas[0]["lines"]
    count = len(first)
    i = 0
    while count < total:
        base = own[i % len(own)]
        extra = {k: v for k, v in base.items() if k not in ("ipcheck", "linkuser", "linkpass", "modekey")}
        extra["mode"] = "1"
        for key in ("name", "name_en", "name_tw"):
            if key in base:
                extra[key] = "%s #%d" % (base[key], i + 1)
        first.append(extra)
        count += 1
        i += 1
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=1)
    os.replace(tmp, path)
    print("biglines: %d lines in the first area of %s" % (count, path))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]))
