#!/usr/bin/env python3
"""Every language's help file ("/Help/FileName" in String.xml) is shipped in
<dir>/help: present, UTF-8, a whole HTML document with a title and text.

usage: check_help.py <dir holding String.xml and help/>"""
import os
import sys
import xml.etree.ElementTree as ET


def problems(folder):
    out = []
    root = ET.parse(os.path.join(folder, "String.xml")).getroot()
    locales = root.findall("Locale")
    if not locales:
        out.append("String.xml has no Locale")
    for locale in locales:
        lcid = locale.get("LCID")
        node = locale.find("Help/FileName")
        if node is None or not (node.text or "").strip():
            out.append("locale %s names no help file" % lcid)
            continue
        name = node.text.strip()
        if "/" in name or "\\" in name or name.startswith("."):
            out.append("locale %s: help file name %r is not a plain file name" % (lcid, name))
            continue
        path = os.path.join(folder, "help", name)
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8")
        except FileNotFoundError:
            out.append("locale %s: %s is missing" % (lcid, path))
            continue
        except UnicodeDecodeError:
            out.append("locale %s: %s is not UTF-8" % (lcid, path))
            continue
        lower = text.lower()
        for part in ("<html", "<title>", "<body>", "</html>", "<p>"):
            if part not in lower:
                out.append("locale %s: %s lacks %s" % (lcid, path, part))
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = problems(sys.argv[1])
    for p in found:
        print("check_help: " + p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
