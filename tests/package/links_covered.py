"""Checks that every shared library a program links is provided by a package its Depends names.

usage: links_covered.py <program> <Depends field>
The libraries are those the program names itself (its NEEDED entries), found where ldd finds
them; each one's package comes from dpkg -S. Prints each library whose package is missing.
"""
import os
import re
import subprocess
import sys


def needed(program: str) -> list[str]:
    dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)


def locations(program: str) -> dict[str, str]:
    """soname -> path, or "not found", as ldd resolves them."""
    listing = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return dict(re.findall(r"^\s*(\S+) => (.+?)(?: \(0x[0-9a-f]+\))?$", listing, re.MULTILINE))


def owner(path: str) -> str | None:
    """The package that ships the file, under any of its names (symlinks, merged /usr)."""
    real = os.path.realpath(path)
    candidates = [path, real]
    for p in (path, real):
        if p.startswith("/usr/lib/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith("/lib/"):
            candidates.append("/usr" + p)
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":", 1)[0].split(",")[0].strip()
    return None


def depends_names(field: str) -> set[str]:
    """'a (>= 1), b | c' -> {a, b, c}"""
    return {re.split(r"[\s(:]", alternative.strip(), maxsplit=1)[0]
            for relation in field.split(",") for alternative in relation.split("|") if alternative.strip()}


def main() -> int:
    program, depends = sys.argv[1], depends_names(sys.argv[2])
    where = locations(program)
    missing = []
    for soname in needed(program):
        path = where.get(soname, "not found")
        package = owner(path) if path != "not found" else None
        if package is None or package not in depends:
            missing.append(f"{soname} ({path}, package {package or 'unknown'})")
    for line in missing:
        print(f"not covered by Depends: {line}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
