"""Checks the package's copyright file: machine-readable, and covering what the front-end ships.

usage: check_copyright.py <copyright file> <frontend dir>
Every Files paragraph names its holders and a licence whose text it carries or a License
paragraph gives; every runtime dependency of frontend/package.json has a Files paragraph; every
font of the built front-end (dist/fonts) is named by a paragraph under an OFL licence.
Prints each problem.
"""
import json
import os
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text: str) -> list[dict[str, list[str]]]:
    """Each paragraph as field name -> lines (the first line's value, then continuation lines)."""
    result, current, name = [], {}, None
    for line in text.splitlines():
        if not line.strip():
            if current:
                result.append(current)
            current, name = {}, None
        elif line[0] in " \t":
            if name is None:
                raise ValueError(f"continuation line outside a field: {line!r}")
            current[name].append(line.strip())
        else:
            name, _, value = line.partition(":")
            current[name] = [value.strip()]
    if current:
        result.append(current)
    return result


def problems(copyright_text: str, frontend: str) -> list[str]:
    found = []
    header, *body = paragraphs(copyright_text)
    if header.get("Format") != [FORMAT]:
        found.append(f"the header's Format is not {FORMAT}")
    files = [p for p in body if "Files" in p]
    licence_texts = {p["License"][0] for p in body if "Files" not in p and "License" in p}
    for p in files:
        what = " ".join(p["Files"]).strip()
        if not " ".join(p.get("Copyright", [])).strip():
            found.append(f"{what}: no Copyright")
        licence = p.get("License", [""])
        if not licence[0]:
            found.append(f"{what}: no License")
        elif len(licence) == 1 and licence[0] not in licence_texts:
            found.append(f"{what}: no text for licence {licence[0]}")

    patterns = {pattern for p in files for pattern in " ".join(p["Files"]).split()}
    with open(os.path.join(frontend, "package.json"), encoding="utf-8") as f:
        for name in json.load(f).get("dependencies", {}):
            if f"frontend/node_modules/{name}/*" not in patterns:
                found.append(f"the runtime dependency {name} has no Files paragraph")

    fonts_dir = os.path.join(frontend, "dist", "fonts")
    fonts = sorted(f for f in os.listdir(fonts_dir) if f.endswith(".woff2")) if os.path.isdir(fonts_dir) else []
    if not fonts:
        found.append(f"no fonts in {fonts_dir}")
    for font in fonts:
        if not any(p.get("License", [""])[0].startswith("OFL") and f"fonts/{font}" in " ".join(p.get("Comment", []))
                   for p in files):
            found.append(f"the font {font} is not named under an OFL licence")
    return found


def main() -> int:
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    found = problems(text, sys.argv[2])
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
