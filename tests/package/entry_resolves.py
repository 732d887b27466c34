"""Checks that a desktop entry's Exec and Icon name files that the package ships.

usage: entry_resolves.py <unpacked root> <desktop entry>
Exec's program is an executable file in the root's usr/bin (or the absolute path it names); Icon
is at least one icon of the hicolor theme (or the absolute path it names), and every hicolor PNG
of that name has the size its folder names. Prints what does not resolve.
"""
import configparser
import os
import re
import struct
import sys


def entry(path: str) -> configparser.SectionProxy:
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def png_size(path: str) -> tuple[int, int] | None:
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def exec_problems(root: str, exec_line: str) -> list[str]:
    program = (exec_line.split() or [""])[0]
    if not program:
        return ["Exec: missing"]
    path = os.path.join(root, program.lstrip("/") if program.startswith("/") else f"usr/bin/{program}")
    if os.path.isfile(path) and os.access(path, os.X_OK):
        return []
    return [f"Exec: {program} is not an executable file of the package"]


def icon_problems(root: str, icon: str) -> list[str]:
    if icon.startswith("/"):
        return [] if os.path.isfile(os.path.join(root, icon.lstrip("/"))) else [f"Icon: {icon} is not shipped"]
    theme = os.path.join(root, "usr/share/icons/hicolor")
    found, problems = 0, []
    for folder in sorted(os.listdir(theme)) if os.path.isdir(theme) else []:
        for extension in ("png", "svg"):
            path = os.path.join(theme, folder, "apps", f"{icon}.{extension}")
            if not os.path.isfile(path):
                continue
            found += 1
            size = re.fullmatch(r"(\d+)x(\d+)(?:@(\d+))?", folder)
            if extension == "png" and size:
                scale = int(size.group(3) or 1)
                expected = (int(size.group(1)) * scale, int(size.group(2)) * scale)
                if png_size(path) != expected:
                    problems.append(f"Icon: {folder}/apps/{icon}.png is {png_size(path)}, not {expected}")
    if found == 0:
        problems.append(f"Icon: no {icon} in the hicolor theme")
    return problems


def main() -> int:
    root, path = sys.argv[1], sys.argv[2]
    section = entry(path)
    problems = exec_problems(root, section.get("Exec", "")) + icon_problems(root, section.get("Icon", ""))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
