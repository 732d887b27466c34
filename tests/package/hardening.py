#!/usr/bin/python3
"""Checks one hardening feature of a program by reading its ELF file, as Debian's hardening-check
does:

  hardening.py <program> <feature>

feature: pie, relro, bindnow, stack-protector, fortify, stack-clash or cf-protection. Exits 0 when
the program has it; otherwise prints what is missing and exits 1."""

import re
import subprocess
import sys


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def dynamic(program):
    return run("readelf", "--wide", "--dynamic", program)


def imported(program):
    """The names of the undefined (imported) dynamic symbols."""
    names = set()
    for line in run("readelf", "--wide", "--dyn-syms", program).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


def has_pie(program):
    header = run("readelf", "--wide", "--file-header", program)
    return "DYN (Position-Independent Executable" in header or (
        "DYN (" in header and re.search(r"FLAGS_1.*\bPIE\b", dynamic(program)) is not None)


def has_relro(program):
    return "GNU_RELRO" in run("readelf", "--wide", "--program-headers", program)


def has_bindnow(program):
    flags = dynamic(program)
    return re.search(r"\(FLAGS\).*\bBIND_NOW\b", flags) is not None or re.search(r"\(FLAGS_1\).*\bNOW\b",
                                                                              flags) is not None


def has_stack_protector(program):
    return "__stack_chk_fail" in imported(program)


def has_fortify(program):
    return any(re.fullmatch(r"__\w+_chk", name) and name != "__stack_chk_fail" for name in imported(program))


def disassembly(program):
    return run("objdump", "--no-show-raw-insn", "-d", program)


def has_stack_clash(program):
    # The probe that walks a large stack frame a page at a time: "or $0x0,(%rsp)" after each step.
    return re.search(r"\bor[q]?\s+\$0x0,(0x[0-9a-f]+)?\(%rsp\)", disassembly(program)) is not None


def has_cf_protection(program):
    # Debian 12's own start-up objects (Scrt1.o, crti.o) carry no IBT/SHSTK property, so no program
    # linked there has the ELF note: the program's own code is checked instead, whose functions
    # begin with the landing instruction "endbr64". The packaged program is stripped, but exports
    # its symbols, main among them.
    for line in run("readelf", "--wide", "--dyn-syms", "--syms", program).splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC" and fields[7] == "main":
            start = int(fields[1], 16)
            code = run("objdump", "--no-show-raw-insn", "-d", f"--start-address={start}",
                       f"--stop-address={start + 4}", program)
            return "endbr64" in code
    return False


FEATURES = {
    "pie": (has_pie, "not a position-independent executable"),
    "relro": (has_relro, "no GNU_RELRO segment"),
    "bindnow": (has_bindnow, "no BIND_NOW flag: relocations are not bound at start"),
    "stack-protector": (has_stack_protector, "__stack_chk_fail is not used"),
    "fortify": (has_fortify, "no checked (__*_chk) function is used"),
    "stack-clash": (has_stack_clash, "no stack-clash probe found"),
    "cf-protection": (has_cf_protection, "main does not begin with endbr64"),
}


def main():
    program, feature = sys.argv[1], sys.argv[2]
    check, missing = FEATURES[feature]
    if check(program):
        return 0
    print(f"{program}: {missing}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
